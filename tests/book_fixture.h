#pragma once
// Shared by the book tests: book files built byte by byte, the keys of the
// positions that moves lead to, and a fixture that points the engine's book
// path into a fresh directory and leaves the engine's book state as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frontend/game.h"
#include "frontend/settings.h"
#include "tests/move_helpers.h"
#include "tests/scratch_directory.h"

namespace bookfixture {

namespace fs = std::filesystem;

inline std::string le32(uint32_t value) {
  std::string bytes(4, '\0');
  storeLe32(reinterpret_cast<uint8_t*>(bytes.data()), value);
  return bytes;
}

inline std::string recordBytes(const BookRecord& record) {
  std::string bytes(BOOK_RECORD_BYTES, '\0');
  encodeBookRecord(record, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

inline uint32_t bucketOf(uint64_t hashKey) { return uint32_t(hashKey) & BOOK_BUCKET_MASK; }

inline BookRecord recordFor(uint64_t hashKey, uint16_t frequency, int16_t resultSum = 0) {
  BookRecord record{};
  record.key = uint32_t(hashKey >> 32);
  record.frequency = frequency;
  record.resultSum = resultSum;
  return record;
}

// One section as book building lays it out: the index, then the lists of
// the buckets in ascending order. Records of one bucket share its list, in
// the order given.
inline std::string sectionBytes(const std::vector<std::pair<uint64_t, BookRecord>>& records) {
  std::map<uint32_t, std::vector<BookRecord>> lists;
  for (const auto& [hashKey, record] : records) lists[bucketOf(hashKey)].push_back(record);
  std::vector<uint32_t> index(BOOK_BUCKETS, BOOK_NO_LIST);
  std::string body;
  for (const auto& [bucket, list] : lists) {
    index[bucket] = BOOK_INDEX_BYTES + uint32_t(body.size());
    body += le32(uint32_t(list.size()));
    for (const BookRecord& record : list) body += recordBytes(record);
  }
  std::string bytes;
  for (uint32_t entry : index) bytes += le32(entry);
  return bytes + body;
}

// An index whose every bucket is empty.
inline std::string emptyIndex() { return std::string(BOOK_INDEX_BYTES, '\xff'); }

// The hash key of the position that the coordinate move text leads to from rootBlock.
inline uint64_t keyAfter(const char* moveText) {
  Move move = 0;
  EXPECT_EQ(parseMoveText(rootBlock, move, moveText), 1) << moveText;
  EXPECT_EQ(makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE), 1) << moveText;
  const uint64_t key = rootBlock.hashKey;
  unmakeMove(rootBlock);
  rootBlock.ply = 0;
  return key;
}

// Plays coordinate move texts on rootBlock.
inline void playMoves(const std::vector<std::string>& moves) {
  for (const std::string& text : moves) {
    Move move = 0;
    rootBlock.ply = 0;
    ASSERT_EQ(parseMoveText(rootBlock, move, text.c_str()), 1) << text;
    ASSERT_EQ(makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE), 1) << text;
  }
  rootBlock.ply = 0;
}

// The record stored at an absolute file offset.
inline BookRecord recordAt(const std::string& file, uint64_t offset) {
  return decodeBookRecord(reinterpret_cast<const uint8_t*>(file.data() + offset));
}

inline bool sameRecord(const BookRecord& a, const BookRecord& b) { return !std::memcmp(&a, &b, sizeof a); }

// Each test gets its own directory (removed afterwards) and book path; the
// engine's flags, book path and game start are restored and the book closed
// afterwards.
class BookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initEngineTables();
    savedFlags = engineFlags;
    std::memcpy(savedBookPath, bookPath, sizeof bookPath);
    closeBook();
    bookFilePath = directory / "book.bin";
    setTextSetting(bookPath, bookFilePath.c_str());
    engineFlags = FLAG_XBOARD | FLAG_POST;
    gameState.startFen[0] = '\0';
    setUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    gameState.startFen[0] = '\0';
  }

  void TearDown() override {
    closeBook();
    std::memcpy(bookPath, savedBookPath, sizeof bookPath);
    engineFlags = savedFlags;
    gameState.startFen[0] = '\0';
  }

  // Writes the book file and opens it.
  void openBookWith(const std::string& bytes) {
    writeFile(bookFilePath, bytes);
    openBook();
  }

  std::string bookBytes() const { return readFile(bookFilePath); }

  ScratchDirectory directory{"vesk-book-"};
  fs::path bookFilePath;

 private:
  uint32_t savedFlags = 0;
  char savedBookPath[SETTING_TEXT_SIZE];
};

}  // namespace bookfixture
