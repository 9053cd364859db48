// Book building: the positions of the games are counted in a bucket table of
// chunk chains in one big pool, then written bucket by bucket.
#include "book/build.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetext.h"
#include "board/position.h"
#include "book/bookfile.h"
#include "book/pgn.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "platform/file.h"
#include "search/search.h"

constexpr size_t BUILD_POOL_BYTES = 0x20000000;
constexpr int CHUNK_SLOTS = 16;
constexpr uint32_t NO_CHUNK = 0xffffffff;       // bucket without records
constexpr int SAN_TOKEN_LIMIT = 8;              // longer move words are errors
constexpr int KEEP_BEFORE_PRIORITY = 20;        // a position seen once is kept when reached before ply 40
constexpr uint16_t FREQUENCY_LIMIT = 65535;
constexpr int16_t RESULT_SUM_LIMIT = 32767;

// A bucket's records fill its chunks in order; a slot with frequency 0 is free
// (a key of 0 is a valid key).
struct BookChunk {
  uint32_t next;   // pool index of the bucket's next chunk, 0 = none (chunk 0 always starts a chain)
  BookRecord slots[CHUNK_SLOTS];
};
static_assert(sizeof(BookChunk) == 4 + CHUNK_SLOTS * BOOK_RECORD_BYTES, "chunks are packed into the pool");
constexpr uint32_t POOL_CHUNKS = BUILD_POOL_BYTES / sizeof(BookChunk);

// Live while createBook runs.
static uint32_t* buildBuckets;   // first chunk of each bucket
static BookChunk* buildPool;
static uint32_t poolChunksUsed;

// A fresh chunk; NO_CHUNK when the pool is exhausted.
static uint32_t takeChunk() {
  if (poolChunksUsed >= POOL_CHUNKS) {
    std::printf("Game file is too big to process\n");
    return NO_CHUNK;
  }
  return poolChunksUsed++;
}

static int16_t addResult(int16_t sum, int result) {
  const int total = sum + result;
  return int16_t(total > RESULT_SUM_LIMIT ? RESULT_SUM_LIMIT : total < -RESULT_SUM_LIMIT - 1 ? -RESULT_SUM_LIMIT - 1 : total);
}

// Counts rootBlock's position, reached by the move just made, with the game
// result for the side that made it. 0 when the pool is exhausted.
static int addBookPosition(int result) {
  const uint32_t bucket = uint32_t(rootBlock.hashKey) & BOOK_BUCKET_MASK;
  const uint32_t key = uint32_t(rootBlock.hashKey >> 32);
  const int moverResult = rootBlock.sideToMove == BLACK ? result : -result;
  if (buildBuckets[bucket] == NO_CHUNK && (buildBuckets[bucket] = takeChunk()) == NO_CHUNK) return 0;
  for (BookChunk* chunk = &buildPool[buildBuckets[bucket]];;) {
    for (BookRecord& slot : chunk->slots) {
      if (slot.frequency == 0) {
        slot.key = key;
        slot.frequency = 1;
        slot.resultSum = int16_t(moverResult);
        slot.priority = int16_t(rootBlock.gamePly / 2);
        return 1;
      }
      if (slot.key == key) {
        if (slot.frequency < FREQUENCY_LIMIT) {
          slot.frequency++;
          slot.resultSum = addResult(slot.resultSum, moverResult);
        }
        return 1;
      }
    }
    if (!chunk->next) {
      const uint32_t next = takeChunk();
      if (next == NO_CHUNK) return 0;
      chunk->next = next;
    }
    chunk = &buildPool[chunk->next];
  }
}

// Plays the SAN word on rootBlock when it names a legal move.
static bool playSanMove(const char* word) {
  Move move;
  if (!parseSanMove(rootBlock, move, word)) return false;
  rootBlock.ply = 0;
  generateMoveListForBook(rootBlock, analyzing.load(std::memory_order_relaxed));
  for (uint32_t i = rootBlock.listStart[0]; i < rootBlock.listStart[1]; i++)
    if (rootBlock.moveStack[i].move == move) return makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE);
  return false;
}

static bool isBlank(char c) { return c >= 1 && c <= 32; }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Replays one game's move text from the standard start position and counts
// every position it reaches, up to a repetition. Returns 0 only when the pool
// is exhausted; a game whose moves cannot be read keeps what it counted.
static int processPgnGame(const char* text, int result) {
  startNewGame(0);
  for (const char* p = text;;) {
    while (isBlank(*p)) p++;
    if (std::strncmp(p, "0-0", 3) && std::strncmp(p, "O-O", 3)) {
      if (!*p || *p == '*' || *p == '#' || !std::strncmp(p, "++", 2)) return 1;
      if (p[1] == '-' || p[1] == '/') return 1;   // a result: 1-0, 0-1, 1/2-1/2
      if (isDigit(*p)) {   // a move number: 12. or 12...; one without its move is an error
        while (isDigit(*p) || *p == '.') p++;
        while (isBlank(*p)) p++;
      }
    }
    size_t length = 0;
    while (p[length] && !isBlank(p[length])) length++;
    char word[SAN_TOKEN_LIMIT + 1];
    if (length == 0 || length > SAN_TOKEN_LIMIT) break;
    std::memcpy(word, p, length);
    word[length] = '\0';
    p += length;
    if (!playSanMove(word)) break;
    if (countRepetitions(rootBlock)) return 1;
    if (!addBookPosition(result)) return 0;
  }
  std::printf("Error processing game:\n%s\n", text);
  return 1;
}

// Walks a bucket's records up to its first free slot and hands every one
// worth keeping to visit: seen in more than one game, or reached early.
template <typename Visit>
static void visitKeptRecords(uint32_t firstChunk, Visit visit) {
  for (uint32_t c = firstChunk;; c = buildPool[c].next) {
    for (const BookRecord& slot : buildPool[c].slots) {
      if (slot.frequency == 0) return;
      if (slot.frequency > 1 || slot.priority < KEEP_BEFORE_PRIORITY) visit(slot);
    }
    if (!buildPool[c].next) return;
  }
}

static bool writeWord(std::FILE* file, uint32_t value) {
  uint8_t bytes[4];
  storeLe32(bytes, value);
  return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

// The index, then one list per bucket with kept records, in bucket order from
// the end of the index on.
static bool writeBookFile(std::FILE* file) {
  bool written = true;
  uint32_t listPosition = BOOK_INDEX_BYTES;
  for (int b = 0; b < BOOK_BUCKETS; b++) {
    uint32_t count = 0;
    if (buildBuckets[b] != NO_CHUNK) visitKeptRecords(buildBuckets[b], [&](const BookRecord&) { count++; });
    written = written && writeWord(file, count ? listPosition : BOOK_NO_LIST);
    if (count) listPosition += 4 + BOOK_RECORD_BYTES * count;
  }
  for (int b = 0; b < BOOK_BUCKETS && written; b++) {
    if (buildBuckets[b] == NO_CHUNK) continue;
    uint32_t count = 0;
    visitKeptRecords(buildBuckets[b], [&](const BookRecord&) { count++; });
    if (!count) continue;
    written = writeWord(file, count);
    visitKeptRecords(buildBuckets[b], [&](const BookRecord& slot) {
      BookRecord record = slot;
      record.priority = 0;   // the first game's ply served only the keep rule
      uint8_t bytes[BOOK_RECORD_BYTES];
      encodeBookRecord(record, bytes);
      written = written && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    });
  }
  return written;
}

static void releaseBuildMemory() {
  delete[] buildBuckets;
  std::free(buildPool);
  buildBuckets = nullptr;
  buildPool = nullptr;
}

// Reads every game of the open PGN file into the pool.
static void countGames(std::FILE* pgn) {
  static char moveText[PGN_MOVE_TEXT_SIZE];
  PgnReader reader;
  startPgnReader(reader, pgn);
  int games = 0;
  int result = 0;
  for (int found; (found = readPgnGame(reader, moveText, result)) != PGN_END;) {
    if (found != PGN_GAME) continue;
    std::printf("\rProcessing game: %d ... ", ++games);
    std::fflush(stdout);
    if (!processPgnGame(moveText, result)) break;
  }
}

int createBook(const char* pgnPath) {
  std::FILE* pgn = openFile(pgnPath, "r");
  if (!pgn) {
    std::printf("Cannot open PGN file '%s'\n", pgnPath);
    return 0;
  }
  buildBuckets = new (std::nothrow) uint32_t[BOOK_BUCKETS];
  buildPool = static_cast<BookChunk*>(std::calloc(POOL_CHUNKS, sizeof(BookChunk)));
  if (!buildBuckets || !buildPool) {
    std::printf("Not enough memory to create a book\n");
    releaseBuildMemory();
    std::fclose(pgn);
    return 0;
  }
  std::memset(buildBuckets, 0xff, BOOK_BUCKETS * sizeof *buildBuckets);
  poolChunksUsed = 0;

  countGames(pgn);
  const bool readFailed = std::ferror(pgn);
  std::fclose(pgn);
  if (readFailed) {
    std::printf("Cannot read PGN file '%s'\n", pgnPath);
    releaseBuildMemory();
    return 0;
  }
  std::printf("Done!\n");

  std::FILE* book = openFile(bookPath, "wb+");
  if (!book) {
    std::printf("Cannot create book file '%s'\n", bookPath);
    releaseBuildMemory();
    return 0;
  }
  std::printf("Creating %s ... ", bookPath);
  std::fflush(stdout);
  const bool written = writeBookFile(book);
  const bool closed = std::fclose(book) == 0;
  releaseBuildMemory();
  if (!written || !closed) {
    // What was written stays: the reader finds nothing in lists cut short.
    std::printf("Cannot write book file '%s'\n", bookPath);
    return 0;
  }
  std::printf("Done!\n");
  std::fflush(stdout);
  return 1;
}
