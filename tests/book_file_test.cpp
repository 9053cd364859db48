// The book file reader: sections found back to back, lists looked up by
// bucket and key, and the files that must not be misread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/book_fixture.h"

namespace {

using namespace bookfixture;

// Looks a hash key up in a section through rootBlock, as the probe does.
const BookRecord* lookUp(int section, uint64_t hashKey, uint64_t* offset = nullptr) {
  const uint64_t saved = rootBlock.hashKey;
  rootBlock.hashKey = hashKey;
  const BookRecord* record = findBookRecord(section, offset);
  rootBlock.hashKey = saved;
  return record;
}

// Keys spread over distinct buckets, so each has a list of its own.
uint64_t keyNumber(int n) { return (uint64_t(0x1000 + n) << 32) | uint32_t(n * 37 + 5); }

using BookFileTest = BookTest;

TEST_F(BookFileTest, SectionsAreFoundBackToBackWithAbsoluteOffsets) {
  // Section k holds keyNumber(k) with frequency 10 + k.
  std::vector<std::string> sections;
  for (int k = 0; k < 4; k++) sections.push_back(sectionBytes({{keyNumber(k), recordFor(keyNumber(k), 10 + k)}}));
  for (int count = 1; count <= 4; count++) {
    std::string file;
    for (int k = 0; k < count; k++) file += sections[k];
    closeBook();
    openBookWith(file);
    ASSERT_NE(bookFile, nullptr);
    for (int k = 0; k < 4; k++) {
      ASSERT_EQ(bookSectionLoaded(k), k < count) << count << " sections, section " << k;
      if (k >= count) continue;
      uint64_t offset = 0;
      const BookRecord* record = lookUp(k, keyNumber(k), &offset);
      ASSERT_NE(record, nullptr) << k;
      EXPECT_EQ(record->frequency, 10 + k);
      EXPECT_TRUE(sameRecord(recordAt(file, offset), *record)) << "offset of section " << k;
      EXPECT_EQ(lookUp(k, keyNumber(k + 1)), nullptr) << "another section's key";
    }
  }
}

TEST_F(BookFileTest, FilesWithoutAFurtherSectionLoadOnlyTheFirst) {
  const std::string one = sectionBytes({{keyNumber(0), recordFor(keyNumber(0), 9)}});
  struct Case {
    const char* what;
    std::string file;
    bool secondSection;
  } cases[] = {
      {"a single section", one, false},
      // An index with no list at all has no end to start another section from.
      {"an empty index", emptyIndex(), false},
      {"an empty index with more data after it", emptyIndex() + one, false},
      // The next section needs more than an index beyond the last list.
      {"an appended index with no list after it", one + emptyIndex(), false},
      {"an appended index and one more byte", one + emptyIndex() + std::string(1, '\0'), true},
  };
  for (const Case& c : cases) {
    closeBook();
    openBookWith(c.file);
    ASSERT_NE(bookFile, nullptr) << c.what;
    EXPECT_TRUE(bookSectionLoaded(0)) << c.what;
    EXPECT_EQ(bookSectionLoaded(1), c.secondSection) << c.what;
    EXPECT_FALSE(bookSectionLoaded(2)) << c.what;
  }
}

TEST_F(BookFileTest, UnreadableFilesAreNoBook) {
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"an empty file", ""},
      {"a file that ends inside the index", emptyIndex().substr(0, BOOK_INDEX_BYTES - 1)},
  };
  for (const Case& c : cases) {
    closeBook();
    openBookWith(c.file);
    EXPECT_EQ(bookFile, nullptr) << c.what;
    EXPECT_FALSE(bookSectionLoaded(0)) << c.what;
  }
  closeBook();
  setTextSetting(bookPath, (directory / "missing.bin").c_str());
  openBook();
  EXPECT_EQ(bookFile, nullptr);
  // Only a regular file is a book: a fifo could block the open for good, and
  // a device reads without end.
  const std::string fifo = (directory / "fifo.bin").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    setTextSetting(bookPath, path.c_str());
    openBook();
    EXPECT_EQ(bookFile, nullptr) << path;
    closeBook();
  }
}

TEST_F(BookFileTest, ListLookupTakesTheFirstKeyWithinTheListLimit) {
  // One bucket: a list of 5000 records, keys at chosen positions.
  const uint32_t bucket = 77;
  auto keyAt = [&](int position) { return (uint64_t(0x5000 + position) << 32) | bucket; };
  std::vector<std::pair<uint64_t, BookRecord>> records;
  for (int i = 0; i < 5000; i++) records.push_back({keyAt(i), recordFor(keyAt(i), uint16_t(i % 60000 + 1))});
  // A duplicate of position 10's key further on.
  records[20] = {keyAt(10), recordFor(keyAt(10), 999)};
  const std::string file = sectionBytes(records);
  openBookWith(file);
  struct Case {
    int position;
    bool found;
    int frequency;
  } cases[] = {{0, true, 1}, {10, true, 11}, {4095, true, 4096}, {4096, false, 0}, {4100, false, 0}, {4999, false, 0}};
  for (const Case& c : cases) {
    uint64_t offset = 0;
    const BookRecord* record = lookUp(0, keyAt(c.position), &offset);
    ASSERT_EQ(record != nullptr, c.found) << c.position;
    if (!record) continue;
    EXPECT_EQ(record->frequency, c.frequency) << c.position;
    EXPECT_EQ(offset, BOOK_INDEX_BYTES + 4 + uint64_t(BOOK_RECORD_BYTES) * c.position) << c.position;
  }
  EXPECT_EQ(lookUp(0, (uint64_t(0x5000) << 32) | (bucket + 1)), nullptr) << "empty bucket";
}

TEST_F(BookFileTest, ListsThatCannotBeReadWholeFindNothing) {
  const uint64_t key = keyNumber(3);
  std::string file = sectionBytes({{key, recordFor(key, 12)}});
  const uint32_t listOffset = BOOK_INDEX_BYTES;
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"a list of count 0", file.substr(0, listOffset) + le32(0)},
      {"a count that claims more records than the file holds", file.substr(0, listOffset) + le32(3) + file.substr(listOffset + 4)},
      {"a record cut short", file.substr(0, file.size() - 1)},
      {"a list offset past the end of the file", file.substr(0, BOOK_INDEX_BYTES)},
  };
  for (const Case& c : cases) {
    closeBook();
    openBookWith(c.file);
    ASSERT_TRUE(bookSectionLoaded(0)) << c.what;
    EXPECT_EQ(lookUp(0, key), nullptr) << c.what;
  }
}

TEST_F(BookFileTest, BookThatCannotBeUpdatedIsUsedReadOnly) {
  // A record barred for two more probes: a writable book counts one off.
  const uint64_t key = keyAfter("e2e4");
  BookRecord record = recordFor(key, 10);
  record.skipCount = 2;
  const std::string file = sectionBytes({{key, record}});
  writeFile(bookFilePath, file);
  // Take the write permission away; root needs the immutable attribute for that.
  if (geteuid() == 0) {
    if (std::system(("chattr +i '" + bookFilePath.string() + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "no way to make the book file read-only here";
  } else {
    fs::permissions(bookFilePath, fs::perms::owner_read);
  }
  std::FILE* probe = std::fopen(bookFilePath.c_str(), "rb+");
  const bool readOnly = probe == nullptr;
  if (probe) std::fclose(probe);
  if (readOnly) {
    openBook();
    EXPECT_NE(bookFile, nullptr);
    ASSERT_TRUE(bookSectionLoaded(0));
    EXPECT_NE(lookUp(0, key), nullptr);
    Move move = 0;
    testing::internal::CaptureStdout();
    probeBook(0, &move, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bookBytes(), file) << "a read-only book is not written";
    closeBook();
  }
  if (geteuid() == 0) std::system(("chattr -i '" + bookFilePath.string() + "' 2>/dev/null").c_str());
  if (!readOnly) GTEST_SKIP() << "the book file stayed writable";
}

}  // namespace
