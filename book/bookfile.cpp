// The book file: opening it, locating its sections, looking a position up and
// writing records back in place.
#include "book/bookfile.h"

#include <cstring>
#include <new>

#include "board/position.h"
#include "frontend/settings.h"
#include "platform/file.h"

constexpr uint64_t NO_LIST_OFFSET = ~uint64_t(0);   // in-memory index entry of an empty bucket

// Live from openBook to closeBook; main thread only.
std::FILE* bookFile = nullptr;
static bool bookWritable = false;
// Per section: absolute file offsets of the bucket lists (64-bit, as the
// sections after the first may start anywhere), and the last list read.
static uint64_t* bookIndex[BOOK_SECTIONS];
static BookRecord* bookRecords[BOOK_SECTIONS];

void encodeBookRecord(const BookRecord& r, uint8_t* bytes) {
  storeLe32(bytes, r.key);
  const uint16_t halves[5] = {r.frequency, r.learnFrequency, uint16_t(r.resultSum), uint16_t(r.priority),
                              uint16_t(r.learnSum)};
  for (int i = 0; i < 5; i++) {
    bytes[4 + 2 * i] = uint8_t(halves[i]);
    bytes[5 + 2 * i] = uint8_t(halves[i] >> 8);
  }
  bytes[14] = r.skipCount;
  bytes[15] = r.flags;
}

BookRecord decodeBookRecord(const uint8_t* bytes) {
  auto half = [bytes](int at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
  BookRecord r;
  r.key = loadLe32(bytes);
  r.frequency = half(4);
  r.learnFrequency = half(6);
  r.resultSum = int16_t(half(8));
  r.priority = int16_t(half(10));
  r.learnSum = int16_t(half(12));
  r.skipCount = bytes[14];
  r.flags = bytes[15];
  return r;
}

static void freeSection(int section) {
  delete[] bookIndex[section];
  delete[] bookRecords[section];
  bookIndex[section] = nullptr;
  bookRecords[section] = nullptr;
}

// Allocates both buffers of a section; 0, with neither held, when memory runs out.
static int allocateSection(int section) {
  bookIndex[section] = new (std::nothrow) uint64_t[BOOK_BUCKETS];
  bookRecords[section] = new (std::nothrow) BookRecord[BOOK_LIST_LIMIT];
  if (bookIndex[section] && bookRecords[section]) return 1;
  freeSection(section);
  return 0;
}

static int readBytes(uint64_t offset, void* bytes, size_t count) {
  return seekFile(bookFile, offset) && std::fread(bytes, 1, count, bookFile) == count;
}

// Reads the index of the section starting at sectionStart and makes its
// entries absolute. 0 when the file ends inside the index.
static int readSectionIndex(int section, uint64_t sectionStart) {
  if (!seekFile(bookFile, sectionStart)) return 0;
  uint8_t bytes[4096];
  constexpr int ENTRIES_PER_READ = sizeof bytes / 4;
  for (int first = 0; first < BOOK_BUCKETS; first += ENTRIES_PER_READ) {
    if (std::fread(bytes, 1, sizeof bytes, bookFile) != sizeof bytes) return 0;
    for (int i = 0; i < ENTRIES_PER_READ; i++) {
      const uint32_t entry = loadLe32(bytes + 4 * i);
      bookIndex[section][first + i] = entry == BOOK_NO_LIST ? NO_LIST_OFFSET : sectionStart + entry;
    }
  }
  return 1;
}

void openBook() {
  if (bookFile) return;
  // Only a regular file: a fifo could block the open for good, a device read without end.
  bookFile = openRegularFile(bookPath, "rb+");
  bookWritable = bookFile != nullptr;
  // A book on read-only media or without write permission still gives moves.
  if (!bookFile) bookFile = openRegularFile(bookPath, "rb");
  if (!bookFile) return;
  int64_t size = -1;
  if (allocateSection(0)) {
    if (readSectionIndex(0, 0)) size = fileLength(bookFile);
    else freeSection(0);
  }
  if (size < 0) {
    freeSection(0);
    std::fclose(bookFile);
    bookFile = nullptr;
    return;
  }
  for (int section = 1; section < BOOK_SECTIONS && loadBookSection(section, size); section++) {
  }
}

int loadBookSection(int section, int64_t fileSize) {
  if (section < 1 || section >= BOOK_SECTIONS || !bookIndex[section - 1]) return 0;
  // The previous section's last list is the one with the largest offset; a
  // section without any list has no end to start another one from.
  uint64_t lastList = NO_LIST_OFFSET;
  for (int b = 0; b < BOOK_BUCKETS; b++) {
    const uint64_t entry = bookIndex[section - 1][b];
    if (entry != NO_LIST_OFFSET && (lastList == NO_LIST_OFFSET || entry > lastList)) lastList = entry;
  }
  if (lastList == NO_LIST_OFFSET) return 0;
  uint8_t count[4];
  if (!readBytes(lastList, count, sizeof count)) return 0;
  const uint64_t start = lastList + 4 + uint64_t(BOOK_RECORD_BYTES) * loadLe32(count);
  if (fileSize < 0 || uint64_t(fileSize) <= start + BOOK_INDEX_BYTES) return 0;
  if (!allocateSection(section)) return 0;
  if (!readSectionIndex(section, start)) {
    freeSection(section);
    return 0;
  }
  return 1;
}

void closeBook() {
  if (!bookFile) return;
  for (int section = 0; section < BOOK_SECTIONS; section++) freeSection(section);
  std::fclose(bookFile);
  bookFile = nullptr;
  bookWritable = false;
}

int bookSectionLoaded(int section) {
  return bookFile && section >= 0 && section < BOOK_SECTIONS && bookIndex[section] != nullptr;
}

BookRecord* findBookRecord(int section, uint64_t* offset) {
  if (!bookSectionLoaded(section)) return nullptr;
  const uint64_t list = bookIndex[section][uint32_t(rootBlock.hashKey) & BOOK_BUCKET_MASK];
  if (list == NO_LIST_OFFSET) return nullptr;
  uint8_t countBytes[4];
  if (!readBytes(list, countBytes, sizeof countBytes)) return nullptr;
  const uint32_t count = loadLe32(countBytes) < uint32_t(BOOK_LIST_LIMIT) ? loadLe32(countBytes) : BOOK_LIST_LIMIT;
  // The raw bytes land in the record buffer and are decoded in place.
  BookRecord* records = bookRecords[section];
  if (std::fread(records, BOOK_RECORD_BYTES, count, bookFile) != count) return nullptr;
  const uint32_t key = uint32_t(rootBlock.hashKey >> 32);
  for (uint32_t i = 0; i < count; i++) {
    uint8_t bytes[BOOK_RECORD_BYTES];
    std::memcpy(bytes, &records[i], sizeof bytes);
    records[i] = decodeBookRecord(bytes);
    if (records[i].key == key) {
      if (offset) *offset = list + 4 + uint64_t(BOOK_RECORD_BYTES) * i;
      return &records[i];
    }
  }
  return nullptr;
}

static int writeBytes(uint64_t offset, const uint8_t* bytes, size_t count) {
  if (!bookFile || !bookWritable || !seekFile(bookFile, offset)) return 0;
  const bool written = std::fwrite(bytes, 1, count, bookFile) == count;
  return std::fflush(bookFile) == 0 && written;
}

int writeBookRecord(uint64_t offset, const BookRecord& record) {
  uint8_t bytes[BOOK_RECORD_BYTES];
  encodeBookRecord(record, bytes);
  return writeBytes(offset, bytes, sizeof bytes);
}

int writeBookSkipCount(uint64_t offset, uint8_t skipCount) { return writeBytes(offset + 14, &skipCount, 1); }
