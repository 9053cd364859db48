// Margins by game phase, draw scores, the repetition count and the root
// bookkeeping of the normal search.
#include "search/search.h"

#include <algorithm>

int futilityMargin[2][10];
int historySelectMargin[2][10];
int tempoMargin;
int deltaMarginPawn;
int deltaMarginMinor;
int deltaMarginRook;
int checkMargin[8];
int evasionMargin;
int gameStage;
int drawScore[2];
int searching;
int32_t scoreHistory[SCORE_HISTORY_SIZE] = {MATE_SCORE};
uint64_t searchNodes;
int handoverDepth;
RootState rootState;

std::atomic<int> selDepth{0};
std::atomic<uint32_t> tbHits{0};

namespace {

// Each margin runs linearly from its value with bare kings and pawns (phase 0)
// to its value with all pieces on the board (phase 24).
struct MarginEnds {
  int bare;
  int full;
};

constexpr MarginEnds FUTILITY[2][10] = {
    {{0, 0}, {0, 0}, {0, 0}, {181, 136}, {244, 178}, {303, 220},
     {15000, 15000}, {16000, 16000}, {16000, 16000}, {16000, 16000}},
    {{0, 0}, {0, 0}, {0, 0}, {90, 66}, {175, 131}, {303, 220},
     {361, 258}, {531, 384}, {648, 469}, {15000, 15000}},
};
constexpr MarginEnds HISTORY_SELECT[2][10] = {
    {{0, 0}, {0, 0}, {0, 0}, {308, 211}, {372, 253}, {430, 295},
     {16000, 16000}, {16000, 16000}, {16000, 16000}, {16000, 16000}},
    {{0, 0}, {0, 0}, {0, 0}, {292, 197}, {356, 239}, {414, 281},
     {15000, 15000}, {16000, 16000}, {16000, 16000}, {16000, 16000}},
};
constexpr MarginEnds TEMPO = {0, 9};
constexpr MarginEnds DELTA_PAWN = {180, 140};
constexpr MarginEnds DELTA_MINOR = {585, 422};
constexpr MarginEnds DELTA_ROOK = {956, 656};
constexpr MarginEnds CHECK[8] = {{64, 40}, {255, 169}, {404, 272}, {469, 319},
                                 {701, 478}, {0, 0}, {0, 0}, {0, 0}};
constexpr MarginEnds EVASION = {12, 8};

constexpr int PRUNING_LEVEL_MIN = -1000, PRUNING_LEVEL_MAX = 100;
constexpr int CONTEMPT_LIMIT = 100;

// trunc(bare + (full - bare) x phase / 24), the whole value truncated.
int interpolate(MarginEnds ends, int phase) {
  return (ends.bare * MAX_PHASE + (ends.full - ends.bare) * phase) / MAX_PHASE;
}

// A positive pruning level shrinks the margins (100 removes them), a negative one widens them.
int scaleByPruning(int value, int level) { return value - value * level / 100; }

}  // namespace

int searchPhase(const SearchBlock& b) {
  int phase = 0;
  for (int c = WHITE; c <= BLACK; c++)
    phase += b.pieceCount[c][KNIGHT] + b.pieceCount[c][BISHOP] + 2 * b.pieceCount[c][ROOK] +
             4 * b.pieceCount[c][QUEEN];
  return std::min(phase, MAX_PHASE);
}

void setPhaseMargins(int phase, int pruningLevel) {
  phase = std::clamp(phase, 0, MAX_PHASE);
  pruningLevel = std::clamp(pruningLevel, PRUNING_LEVEL_MIN, PRUNING_LEVEL_MAX);
  for (int row = 0; row < 2; row++)
    for (int column = 0; column < 10; column++) {
      futilityMargin[row][column] = scaleByPruning(interpolate(FUTILITY[row][column], phase), pruningLevel);
      historySelectMargin[row][column] =
          scaleByPruning(interpolate(HISTORY_SELECT[row][column], phase), pruningLevel);
    }
  tempoMargin = interpolate(TEMPO, phase);
  deltaMarginPawn = interpolate(DELTA_PAWN, phase);
  deltaMarginMinor = interpolate(DELTA_MINOR, phase);
  // The one value off the straight line, kept as the engine has always had it.
  deltaMarginRook = phase == 2 ? 930 : interpolate(DELTA_ROOK, phase);
  for (int k = 0; k < 8; k++) checkMargin[k] = interpolate(CHECK[k], phase);
  evasionMargin = interpolate(EVASION, phase);
  gameStage = phase >= 18 ? 3 : phase >= 12 ? 2 : phase >= 6 ? 1 : 0;
}

void setDrawScores(int rootSide, int contempt) {
  contempt = std::clamp(contempt, -CONTEMPT_LIMIT, CONTEMPT_LIMIT);
  drawScore[rootSide] = -contempt;
  drawScore[rootSide ^ 1] = contempt;
}

int countRepetitions(const SearchBlock& b) {
  const int windowStart = b.gamePly - b.fiftyCounter;
  const uint32_t key = uint32_t(b.hashKey);
  int count = 0;
  for (int k = b.gamePly - 4; k >= windowStart && k >= 0; k -= 2)
    if (uint32_t(b.gameHistory[k].hashKey) == key) count++;
  return count;
}

void resetRootStateForSearch() {
  RootState fresh;
  fresh.lastSearchBalance = rootState.lastSearchBalance;
  fresh.lastSearchPly = rootState.lastSearchPly;
  rootState = fresh;
}
