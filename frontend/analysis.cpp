// The analysis file: the FEN of the analysed position with its zero byte, the
// table's slot count (u32), then every slot in table order, either as its 8
// bytes (word 0, then word 1) or as the single byte 0xFF when it is left out.
// Numbers are little-endian whatever the machine.
#include "frontend/analysis.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetext.h"
#include "frontend/dispatch.h"
#include "frontend/settings.h"
#include "platform/file.h"
#include "search/tt.h"

namespace {

namespace fs = std::filesystem;

// The file starts with the FEN of its position and a zero byte; a longer text
// is no FEN the engine writes.
constexpr int ANALYSIS_FEN_LIMIT = 250;
constexpr int ANALYSIS_SLOT_COUNT_BYTES = 4;   // little-endian u32 after the zero byte
constexpr int ANALYSIS_HEAD_BYTES = ANALYSIS_FEN_LIMIT + 1 + ANALYSIS_SLOT_COUNT_BYTES;
constexpr int ANALYSIS_ENTRY_BYTES = 8;        // a stored slot; a left-out one takes a single byte
constexpr unsigned char LEFT_OUT_SLOT = 0xff;
constexpr size_t ANALYSIS_CHUNK_BYTES = 131072;   // the slots are written and read in pieces this large

// The new file of a save is named after its target with a mark of its own;
// names already taken are passed over, a few times at most.
constexpr int TEMPORARY_NAME_ATTEMPTS = 16;
constexpr int TEMPORARY_SUFFIX_SIZE = 16;   // ".", eight hex digits, ".tmp" and the terminator

// "/AI" shows this many root moves, each with a line of play from the table.
constexpr int ANALYSIS_ROWS = 5;
constexpr int ANALYSIS_ROW_TEXT_SIZE = 128;
constexpr int ANALYSIS_ROW_DEPTH = 20;   // half plies: a row's line is extended to ten moves

// What the first bytes of an analysis file say.
struct AnalysisHead {
  char fen[ANALYSIS_FEN_LIMIT + 1];
  int fenLength;
  uint32_t slots;
  uintmax_t fileSize;
};

// A root move of "/AI" with the result the table holds for it.
struct AnalysisRow {
  int depth;   // plies, the move itself included
  int score;   // centipawns for the side to move at the root
  char text[ANALYSIS_ROW_TEXT_SIZE];
};

// Opens path for reading, only when it is a regular file: a pipe or a device
// in its place could block or never end. size receives its length; the file
// is left at its start.
std::FILE* openAnalysisFile(const char* path, uintmax_t& size) {
  std::FILE* file = openRegularFile(path, "rb");
  if (!file) return nullptr;
  const int64_t length = fileLength(file);
  if (length < 0 || !seekFile(file, 0)) {
    std::fclose(file);
    return nullptr;
  }
  size = uintmax_t(length);
  return file;
}

// Reads the FEN and the slot count from the start of a file just opened. The
// zero byte after the FEN must lie within the bytes a FEN may take, and the
// count must follow it in full; false otherwise (the file is not one of ours).
bool readAnalysisHead(std::FILE* file, uintmax_t size, AnalysisHead& head) {
  unsigned char bytes[ANALYSIS_HEAD_BYTES];
  const size_t count = std::fread(bytes, 1, sizeof bytes, file);
  const void* zero = std::memchr(bytes, 0, std::min(count, size_t(ANALYSIS_FEN_LIMIT + 1)));
  if (!zero) return false;
  head.fenLength = int(static_cast<const unsigned char*>(zero) - bytes);
  if (size_t(head.fenLength) + 1 + ANALYSIS_SLOT_COUNT_BYTES > count) return false;
  std::memcpy(head.fen, bytes, size_t(head.fenLength) + 1);
  head.slots = 0;
  for (int i = ANALYSIS_SLOT_COUNT_BYTES - 1; i >= 0; i--) head.slots = head.slots << 8 | bytes[head.fenLength + 1 + i];
  head.fileSize = size;
  return true;
}

uintmax_t headBytes(const AnalysisHead& head) { return uintmax_t(head.fenLength) + 1 + ANALYSIS_SLOT_COUNT_BYTES; }

// A FEN as positionToFen writes it: the placement's eight ranks and the
// fields after it, made of the characters those use.
bool looksLikeFen(const char* text, int length) {
  static const char FEN_CHARACTERS[] = "pnbrqkPNBRQK0123456789/ wKQkqabcdefgh-";
  int separators = 0;
  for (int i = 0; i < length && text[i] != ' '; i++)
    separators += text[i] == '/';
  if (separators != 7) return false;
  for (int i = 0; i < length; i++)
    if (!std::strchr(FEN_CHARACTERS, text[i])) return false;
  return std::memchr(text, ' ', size_t(length)) != nullptr;
}

// A head that saveAnalysis could have written: a FEN, a power of two of
// slots, and a length that those slots fill at one to eight bytes each.
bool isWellFormed(const AnalysisHead& head) {
  if (head.fenLength == 0 || !looksLikeFen(head.fen, head.fenLength)) return false;
  if (!std::has_single_bit(head.slots)) return false;
  return head.fileSize >= headBytes(head) + head.slots &&
         head.fileSize <= headBytes(head) + uintmax_t(head.slots) * ANALYSIS_ENTRY_BYTES;
}

// 1 when the file at path is a regular file laid out as an analysis file.
int isAnalysisFile(const char* path) {
  uintmax_t size = 0;
  std::FILE* file = openAnalysisFile(path, size);
  if (!file) return 0;
  AnalysisHead head;
  const bool ours = readAnalysisHead(file, size, head) && isWellFormed(head);
  std::fclose(file);
  return ours;
}

void putWord(unsigned char* out, uint32_t word) {
  for (int i = 0; i < 4; i++) out[i] = uint8_t(word >> (8 * i));
}

uint32_t getWord(const unsigned char* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Whether a slot goes into the file: deep enough, and not an entry whose first
// byte (depth 127 and an odd from-square) would read as a left-out slot.
bool keepsSlot(TtWords words) {
  return int(words.word0 & TT_DEPTH_MASK) >= analysisMinDepth && (words.word0 & 0xff) != LEFT_OUT_SLOT;
}

// Writes the whole file for the position fen: false when a write failed.
bool writeAnalysis(std::FILE* file, const char* fen, uint32_t slots) {
  static unsigned char buffer[ANALYSIS_CHUNK_BYTES];   // main thread only
  size_t pending = std::strlen(fen) + 1;
  std::memcpy(buffer, fen, pending);
  putWord(buffer + pending, slots);
  pending += ANALYSIS_SLOT_COUNT_BYTES;
  for (uint32_t i = 0; i < slots; i++) {
    TtWords words = readTtEntry(transTable[i]);
    words.word1 &= ~TT_LOCK;   // a lock some thread holds right now is no part of the entry
    if (keepsSlot(words)) {
      putWord(buffer + pending, words.word0);
      putWord(buffer + pending + 4, words.word1);
      pending += ANALYSIS_ENTRY_BYTES;
    } else {
      buffer[pending++] = LEFT_OUT_SLOT;
    }
    if (pending > ANALYSIS_CHUNK_BYTES - ANALYSIS_ENTRY_BYTES) {
      if (std::fwrite(buffer, 1, pending, file) != pending) return false;
      pending = 0;
    }
  }
  return std::fwrite(buffer, 1, pending, file) == pending;
}

// Creates a file of a new name beside target and opens it for writing; null
// when none could be made. The name is made for this save and the file is
// created only where nothing is yet, so no file of anyone else's is ever
// written, replaced or removed through it.
std::FILE* createTemporaryBeside(const fs::path& target, fs::path& temporary) {
  static uint32_t saves = 0;   // main thread only
  const uint64_t now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; attempt++) {
    // From the clock and a count: two programs saving at once seldom try the same name.
    const uint32_t mark = uint32_t(now ^ now >> 32) * 0x9e3779b1u + 0x85ebca6bu * ++saves;
    char suffix[TEMPORARY_SUFFIX_SIZE];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", unsigned(mark));
    temporary = target;
    temporary += suffix;
    if (std::FILE* file = createNewFile(temporary)) return file;
  }
  return nullptr;
}

// Whether the file at path holds the analysis of fen for a table of slots.
bool holdsAnalysisOf(const char* path, const char* fen, uint32_t slots) {
  uintmax_t size = 0;
  std::FILE* file = openAnalysisFile(path, size);
  if (!file) return false;
  AnalysisHead head;
  const bool same = readAnalysisHead(file, size, head) && !std::strcmp(head.fen, fen) && head.slots == slots;
  std::fclose(file);
  return same;
}

// Decodes the slots that follow the head into the table, from slot 0 on. An
// entry takes the table's current age and never its lock bit, so neither a
// lock held when it was saved nor a damaged file can make a thread wait
// forever. What the search later takes from a loaded entry it checks as it
// checks every table move.
void readSlots(std::FILE* file, uint32_t slots) {
  // The start of an entry cut by the end of a chunk, then the next chunk.
  static unsigned char buffer[ANALYSIS_ENTRY_BYTES + ANALYSIS_CHUNK_BYTES];   // main thread only
  size_t carried = 0;
  uint32_t slot = 0;
  while (slot < slots) {
    const size_t read = std::fread(buffer + carried, 1, ANALYSIS_CHUNK_BYTES, file);
    if (read == 0) break;
    const size_t end = carried + read;
    size_t at = 0;
    while (at < end && slot < slots) {
      if (buffer[at] == LEFT_OUT_SLOT) {
        slot++;
        at++;
        continue;
      }
      if (end - at < ANALYSIS_ENTRY_BYTES) break;
      TtWords words = {getWord(buffer + at), getWord(buffer + at + 4)};
      words.word1 = (words.word1 & ~TT_AGE_MASK) | ttAge;
      writeTtEntry(transTable[slot++], words);
      at += ANALYSIS_ENTRY_BYTES;
    }
    carried = end - at;
    std::memmove(buffer, buffer + at, carried);
  }
}

// Fills the table from the file at path when it holds the game position's
// analysis for a table of this size.
void loadAnalysisFrom(const char* path) {
  if (!path[0] || !transTable) return;
  char fen[FEN_TEXT_SIZE];
  positionToFen(rootBlock, fen);
  uintmax_t size = 0;
  std::FILE* file = openAnalysisFile(path, size);
  if (!file) return;
  AnalysisHead head;
  if (readAnalysisHead(file, size, head) && isWellFormed(head) && !std::strcmp(head.fen, fen) &&
      head.slots == transMask + TT_BUCKET_SIZE && seekFile(file, headBytes(head)))
    readSlots(file, head.slots);
  std::fclose(file);
}

// The exact result the table holds for the position with key: among the
// bucket's first three entries the first that matches and holds a move, else
// the fourth. depth in plies with the move into the position, score for the
// side that made that move.
bool findExactResult(uint64_t key, int& depth, int& score) {
  const TtEntry* bucket = ttBucket(key);
  TtWords chosen = readTtEntry(bucket[TT_BUCKET_SIZE - 1]);
  for (int i = 0; i < TT_BUCKET_SIZE - 1; i++) {
    const TtWords words = readTtEntry(bucket[i]);
    if (ttMatches(words, key) && ttEntryMove(words.word0)) {
      chosen = words;
      break;
    }
  }
  if (!ttMatches(chosen, key) || !ttEntryMove(chosen.word0) || (chosen.word0 & TT_EXACT) != TT_EXACT) return false;
  depth = int((chosen.word0 & TT_DEPTH_MASK) >> 1) + 1;
  score = TT_SCORE_BIAS - int((chosen.word0 >> TT_SCORE_SHIFT) & TT_SCORE_MASK);
  return true;
}

// Keeps the rows ordered by score, then depth, highest first; a new row goes
// behind the rows equal to it, and a row pushed beyond the last place drops out.
void insertRow(AnalysisRow* rows, int& count, const AnalysisRow& row) {
  int at = count;
  while (at > 0 && (rows[at - 1].score < row.score ||
                    (rows[at - 1].score == row.score && rows[at - 1].depth < row.depth)))
    at--;
  if (at >= ANALYSIS_ROWS) return;
  for (int i = std::min(count, ANALYSIS_ROWS - 1); i > at; i--) rows[i] = rows[i - 1];
  rows[at] = row;
  if (count < ANALYSIS_ROWS) count++;
}

// The table's best root moves of the game position, with their lines.
void printBestRootMoves() {
  SearchBlock& b = rootBlock;
  b.ply = 0;
  generateMoveList(b, analyzing.load(std::memory_order_relaxed));
  // Copied, as the line texts below make moves on the block.
  Move moves[MAX_LIST_MOVES];
  int moveCount = 0;
  for (uint32_t i = b.listStart[0]; i < b.listStart[1] && moveCount < int(MAX_LIST_MOVES); i++)
    moves[moveCount++] = b.moveStack[i].move;

  AnalysisRow rows[ANALYSIS_ROWS];
  int rowCount = 0;
  for (int i = 0; i < moveCount; i++) {
    if (!makeMove(b, moves[i], -MATE_SCORE, MATE_SCORE)) continue;
    AnalysisRow row = {0, 0, ""};
    const bool found = findExactResult(b.hashKey, row.depth, row.score);
    unmakeMove(b);
    b.ply = 0;
    if (!found) continue;
    b.pv[0][0] = moves[i];
    b.pvLength[0] = 1;
    appendPvText(row.text, sizeof row.text, ANALYSIS_ROW_DEPTH);
    insertRow(rows, rowCount, row);
  }
  if (rowCount == 0) return;
  std::printf("\nDepth  Score  Variation\n");
  for (int i = 0; i < rowCount; i++) std::printf("%5d  %5d %s\n", rows[i].depth, rows[i].score, rows[i].text);
}

}  // namespace

void saveAnalysis() {
  if (!analysisFilePath[0] || !transTable) return;
  char fen[FEN_TEXT_SIZE];
  positionToFen(rootBlock, fen);
  const uint32_t slots = transMask + TT_BUCKET_SIZE;

  // A file that is there is replaced only when it holds the analysis of this
  // position for a table of this size; anything else stays as it is.
  fs::path target = analysisFilePath;
  std::error_code error;
  const fs::file_type type = fs::symlink_status(target, error).type();
  if (type == fs::file_type::none) return;   // cannot tell whether something is there
  if (type != fs::file_type::not_found) {
    if (!holdsAnalysisOf(analysisFilePath, fen, slots)) return;
    target = fs::canonical(target, error);   // through a link, the file it names is updated
    if (error) return;
  }

  // The new analysis goes to a file beside it first and then takes its place
  // at once, so a program ended during the write keeps the earlier analysis.
  fs::path temporary;
  std::FILE* file = createTemporaryBeside(target, temporary);
  if (!file) return;
  const bool written = writeAnalysis(file, fen, slots);
  if (std::fclose(file) == 0 && written) {
    fs::rename(temporary, target, error);
    if (!error) return;
  }
  fs::remove(temporary, error);
}

void loadAnalysis() { loadAnalysisFrom(analysisFilePath); }

void viewAnalysisFile(const char* path) {
  uintmax_t size = 0;
  // The path becomes the analysisFilePath setting: one longer than that holds
  // is refused like a file that cannot be opened.
  std::FILE* file = std::strlen(path) < size_t(SETTING_TEXT_SIZE) ? openAnalysisFile(path, size) : nullptr;
  if (!file) {
    std::printf("Can't open analysis file %s\n", path);
    std::fflush(stdout);
    return;
  }
  AnalysisHead head;
  const bool ours = readAnalysisHead(file, size, head) && isWellFormed(head);
  std::fclose(file);
  if (!ours) {
    // Nothing of it is shown: a file that is damaged, or is no analysis file.
    std::printf("Invalid analysis file %s\n", path);
    std::fflush(stdout);
    return;
  }

  const int megabytes = int(uint64_t(head.slots) * ANALYSIS_ENTRY_BYTES / 1048576);
  if (head.slots != transMask + TT_BUCKET_SIZE) {
    // The table takes the file's size, through the option an interface would set.
    engineFlags = (engineFlags | FLAG_UCI) & ~FLAG_XBOARD;
    char line[64];
    std::snprintf(line, sizeof line, "setoption name Hash value %d", megabytes);
    dispatchCommand(line);
  }
  std::printf("Hash: %d MB\n", megabytes);
  std::printf("Fen : %s\n", head.fen);
  std::fflush(stdout);
  // A FEN the engine cannot set up has been named by setPositionFromFen;
  // showing some other position instead would mislead.
  if (!setPositionFromFen(head.fen)) return;
  char board[] = "board";
  dispatchCommand(board);

  setTextSetting(analysisFilePath, path);
  loadAnalysisFrom(path);
  engineFlags = (engineFlags | FLAG_XBOARD) & ~FLAG_UCI;   // the lines in SAN
  printBestRootMoves();
  std::fflush(stdout);
}

void deleteAnalysisFile() {
  if (analysisFilePath[0] && isAnalysisFile(analysisFilePath)) std::remove(analysisFilePath);
}
