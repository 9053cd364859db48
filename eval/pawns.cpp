// Pawn structure: piece-square values, isolated, backward and doubled pawns,
// candidates, and the file sets and draw scale that later terms read, kept
// per pawn configuration in the calling thread's pawn hash table.
#include "eval/pawns.h"

#include <cstring>

#include "board/bitboard.h"
#include "platform/table_memory.h"

// Allocated with the transposition table; freed and re-created with it.
PawnHashEntry* pawnHashTables[PAWN_HASH_TABLES];

namespace {

constexpr size_t PAWN_HASH_BYTES = PAWN_HASH_ENTRIES * sizeof(PawnHashEntry);

// Penalties in evaluation units. The middlegame isolated and backward values
// are smaller when any pawn stands ahead on the file: such a pawn is no
// target on a half-open file.
constexpr int ISOLATED_COVERED_MG = 158;
constexpr int ISOLATED_OPEN_MG = 1846;
constexpr int ISOLATED_EG = 648;
constexpr int BACKWARD_COVERED_MG = 812;
constexpr int BACKWARD_OPEN_MG = 1744;
constexpr int BACKWARD_EG = 594;
constexpr int DOUBLED_EG = 316;

// White's view, a1 first; black reads square ^ 56.
constexpr int32_t pawnPstMg[64] = {
    0,    0,    0, 0,     0,     0, 0,    0,
#if defined(VESK_NO_CHESS960) || defined(VESK_HANDHELD)
    -768, -384, 0, -384,  -384,  0, -384, -768,
    -640, -384, 0, 128,   128,   0, -384, -640,
    -512, -384, 0, 640,   640,   0, -384, -512,
    -384, -384, 0, 768,   768,   0, -384, -384,
#else
    -768, -384, 0, -1024, -1024, 0, -384, -768,
    -640, -384, 0, 0,     0,     0, -384, -640,
    -512, -384, 0, 1024,  1024,  0, -384, -512,
    -384, -384, 0, 1152,  1152,  0, -384, -384,
#endif
    -256, -384, 0, 512,   512,   0, -384, -256,
    -128, -384, 0, 384,   384,   0, -384, -128,
    0,    0,    0, 0,     0,     0, 0,    0,
};

constexpr int32_t pawnPstEg[64] = {
    0,    0,   0,   0,    0,    0,   0,   0,
    576,  192, 0,   -192, -192, 0,   192, 576,
    704,  320, 128, -64,  -64,  128, 320, 704,
    832,  448, 256, 64,   64,   256, 448, 832,
    960,  576, 384, 192,  192,  384, 576, 960,
    1088, 704, 512, 320,  320,  512, 704, 1088,
    1216, 832, 640, 448,  448,  640, 832, 1216,
    0,    0,   0,   0,    0,    0,   0,   0,
};

// By the pawn's rank counted from its own side.
constexpr int32_t candidateBonusMg[8] = {0, 0, 0, 764, 2262, 4526, 7526, 7526};
constexpr int32_t candidateBonusEg[8] = {36, 36, 36, 362, 1002, 1970, 3252, 3252};

// By pawn count (0-8) and file spread (highest pawn file minus lowest): few
// pawns close together are hard to win with.
constexpr uint16_t pawnDrawScale[9][8] = {
    {208, 208, 208, 208, 208, 208, 208, 208},
    {160, 160, 160, 160, 160, 160, 160, 160},
    {160, 128, 120, 112, 104, 96, 88, 80},
    {160, 128, 96, 88, 80, 72, 64, 56},
    {160, 128, 96, 64, 52, 40, 28, 16},
    {160, 128, 96, 64, 0, 0, 0, 0},
    {160, 128, 96, 64, 0, 0, 0, 0},
    {160, 128, 96, 64, 0, 0, 0, 0},
    {160, 128, 96, 64, 0, 0, 0, 0},
};

// One bit per rank; ranks off the board give nothing.
inline unsigned rankBitOf(int rank) { return rank >= 0 && rank < 8 ? 1u << rank : 0u; }
inline unsigned ranksAbove(int rank) { return 0xFEu << rank & 0xFFu; }
inline unsigned ranksUpTo(int rank) { return (2u << rank) - 1; }

inline uint8_t reverseRanks(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Pawns of both adjacent files within mask (entries 0 and 9 are empty).
inline int countAdjacent(const uint8_t files[10], int file, unsigned mask) {
  return popCount(files[file] & mask) + popCount(files[file + 2] & mask);
}

struct ColourScore {
  int32_t mg;
  int32_t eg;
};

// Scores one colour's pawns. own and enemy are per-file rank bytes seen from
// that colour (bit r = a pawn on its r-th rank, 0 = its first rank), so the
// same code serves both colours.
ColourScore scoreColourPawns(const uint8_t own[10], const uint8_t enemy[10], int colour,
                             PawnHashEntry& entry) {
  ColourScore score = {0, 0};
  int count = 0, lowFile = 8, highFile = -1;
  uint8_t passed = 0, candidates = 0, fileSet = 0;
  for (int file = 0; file < 8; file++) {
    const unsigned onFile = own[file + 1];
    if (!onFile) continue;
    fileSet |= uint8_t(1 << file);
    if (file < lowFile) lowFile = file;
    highFile = file;
    const unsigned ownAdjacent = own[file] | own[file + 2];
    const unsigned enemyAdjacent = enemy[file] | enemy[file + 2];
    for (unsigned bits = onFile; bits;) {
      const int rank = __builtin_ctz(bits);
      bits &= bits - 1;
      count++;
      score.mg += pawnPstMg[makeSquare(file, rank)];
      score.eg += pawnPstEg[makeSquare(file, rank)];

      const bool pawnAhead = ((onFile | enemy[file + 1]) & ranksAbove(rank)) != 0;
      if (!ownAdjacent) {
        score.mg -= pawnAhead ? ISOLATED_COVERED_MG : ISOLATED_OPEN_MG;
        score.eg -= ISOLATED_EG;
      } else if (!(ownAdjacent & ranksUpTo(rank)) &&
                 ((enemyAdjacent & rankBitOf(rank + 2)) ||
                  ((enemyAdjacent & rankBitOf(rank + 3)) && !(ownAdjacent & rankBitOf(rank + 1))))) {
        score.mg -= pawnAhead ? BACKWARD_COVERED_MG : BACKWARD_OPEN_MG;
        score.eg -= BACKWARD_EG;
      }
      if (onFile & (onFile - 1)) score.eg -= DOUBLED_EG;

      if (!((enemy[file] | enemy[file + 1] | enemy[file + 2]) & ranksAbove(rank))) {
        passed |= uint8_t(1 << file);
        continue;
      }
      if (pawnAhead) continue;
      if (!(enemyAdjacent & ranksAbove(rank + 1)) &&
          countAdjacent(enemy, file, rankBitOf(rank + 1)) <= countAdjacent(own, file, rankBitOf(rank - 1)))
        candidates |= uint8_t(1 << file);
      if (countAdjacent(own, file, ranksUpTo(rank)) >= countAdjacent(enemy, file, ranksAbove(rank))) {
        score.mg += candidateBonusMg[rank];
        score.eg += candidateBonusEg[rank];
      }
    }
  }
  entry.passedFiles[colour] = passed;
  entry.candidateFiles[colour] = candidates;
  entry.pawnFileSet[colour] = fileSet;
  entry.drawScale[colour] = count ? pawnDrawScale[count < 8 ? count : 8][highFile - lowFile] : pawnDrawScale[0][0];
  return score;
}

}  // namespace

int allocPawnHashTables() {
  int ok = 1;
  for (PawnHashEntry*& table : pawnHashTables) {
    if (!table) table = static_cast<PawnHashEntry*>(allocateTableMemory(PAWN_HASH_BYTES));
    if (!table) ok = 0;
  }
  return ok;
}

void freePawnHashTables() {
  for (PawnHashEntry*& table : pawnHashTables) {
    releaseTableMemory(table);
    table = nullptr;
  }
}

void clearPawnHashTables() {
  for (PawnHashEntry* table : pawnHashTables)
    if (table) std::memset(table, 0xFF, PAWN_HASH_BYTES);
}

PawnHashEntry* probePawnHash(const SearchBlock& block) {
  PawnHashEntry* table = PAWN_HASH_TABLES == 1 ? pawnHashTables[0] : pawnHashTables[block.ownerThread];
  PawnHashEntry* entry = &table[block.pawnKey & PAWN_HASH_MASK];
  if (entry->pawnKey != block.pawnKey) {
    for (auto& colourShelter : entry->shelter)
      for (uint16_t& value : colourShelter) value = SHELTER_UNKNOWN;
    entry->pawnKey = block.pawnKey;
    evaluatePawnStructure(block, *entry);
  }
  return entry;
}

void evaluatePawnStructure(const SearchBlock& block, PawnHashEntry& entry) {
  uint8_t whiteView[2][10], blackView[2][10];
  for (int i = 0; i < 10; i++) {
    whiteView[WHITE][i] = block.pawnFiles[WHITE][i];
    whiteView[BLACK][i] = block.pawnFiles[BLACK][i];
    blackView[WHITE][i] = reverseRanks(block.pawnFiles[WHITE][i]);
    blackView[BLACK][i] = reverseRanks(block.pawnFiles[BLACK][i]);
  }
  const ColourScore white = scoreColourPawns(whiteView[WHITE], whiteView[BLACK], WHITE, entry);
  const ColourScore black = scoreColourPawns(blackView[BLACK], blackView[WHITE], BLACK, entry);
  entry.scoreMg = white.mg - black.mg;
  entry.scoreEg = white.eg - black.eg;
}
