// Writes the one-record opening book of the test host: a main section that
// knows only the position after 1. e4, so that the library's book move from
// the start position can only be e2e4. The key comes from the engine's own
// Zobrist keys, which are the same in every build.
#include <cstdio>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "book/bookfile.h"
#include "eval/material.h"
#include "search/search.h"
#include "search/tt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s book-file\n", argv[0]);
    return 2;
  }
  if (!allocHashTables()) return 1;
  buildMatInfo();
  if (!matInfo) return 1;
  initBitboards();
  initRayTables();
  setupPosition();
  Move move = 0;
  if (!parseMoveText(rootBlock, move, "e2e4") || !makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) return 1;
  const uint64_t key = rootBlock.hashKey;

  // One section: the index, then the single list of the key's bucket.
  std::vector<uint8_t> bytes(BOOK_INDEX_BYTES, 0xff);
  storeLe32(&bytes[(uint32_t(key) & BOOK_BUCKET_MASK) * 4], BOOK_INDEX_BYTES);
  uint8_t count[4];
  storeLe32(count, 1);
  bytes.insert(bytes.end(), count, count + 4);
  BookRecord record{};
  record.key = uint32_t(key >> 32);
  record.frequency = 1000;
  record.resultSum = 100;
  uint8_t recordBytes[BOOK_RECORD_BYTES];
  encodeBookRecord(record, recordBytes);
  bytes.insert(bytes.end(), recordBytes, recordBytes + BOOK_RECORD_BYTES);

  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) return 1;
  return 0;
}
