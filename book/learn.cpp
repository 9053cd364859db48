// Book learning: the game is replayed from the start, and the record of the
// position after each of the engine's book moves gets the result.
#include "book/learn.h"

#include <algorithm>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/position.h"
#include "book/bookfile.h"
#include "frontend/game.h"
#include "frontend/settings.h"

#ifdef VESK_HANDHELD
// The handheld library does not learn.
void learnBook(int score) {}
#else
constexpr int LEARN_MIN_BOOK_PLY = 4;       // shorter book lines teach nothing
constexpr int LEARN_MIN_DISTANCE = 5;       // plies between the last book move and the decision
constexpr int SKIP_MIN_BOOK_PLY = 16;       // book lines from this long on bar their last moves after a loss
constexpr int SKIP_PLIES = 3;               // moves at plies >= lastBookPly - SKIP_PLIES are barred
constexpr int16_t LEARN_SUM_LIMIT = 32767;
constexpr uint16_t LEARN_FREQUENCY_LIMIT = 65535;

static int gameResultOf(int score) {
  if (score >= BOOK_LEARN_SCORE) return 1;
  if (score <= -BOOK_LEARN_SCORE) return -1;
  return 0;
}

static void replayMove(Move move) {
  makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE);
}

// Adds the result to the record at offset and writes it back whole.
static void updateRecord(BookRecord& record, uint64_t offset, int result, bool barred) {
  if (barred) record.skipCount = uint8_t(std::min(record.skipCount + 1, BOOK_SKIP_LIMIT));
  if (result > 0 && record.learnSum < LEARN_SUM_LIMIT) record.learnSum++;
  if (result < 0 && record.learnSum > -LEARN_SUM_LIMIT - 1) record.learnSum--;
  if (record.learnFrequency < LEARN_FREQUENCY_LIMIT) record.learnFrequency++;
  writeBookRecord(offset, record);
}

// Section 1's record of the same position takes section 0's learning.
static void copyLearningToSection1(const BookRecord& learned) {
  uint64_t offset = 0;
  BookRecord* record = findBookRecord(1, &offset);
  if (!record) return;
  record->learnFrequency = learned.learnFrequency;
  record->learnSum = learned.learnSum;
  record->skipCount = learned.skipCount;
  writeBookRecord(offset, *record);
}

void learnBook(int score) {
  const int result = gameResultOf(score);
  const int gamePly = std::min(rootBlock.gamePly, MAX_HISTORY);
  if (!bookFile || result == 0 || gameState.lastBookPly < LEARN_MIN_BOOK_PLY ||
      gamePly - gameState.lastBookPly < LEARN_MIN_DISTANCE || gameState.startFen[0] ||
      (result > 0 && !(engineFlags & FLAG_COMPUTER_OPPONENT)))
    return;
  const bool barLastMoves = result < 0 && gameState.lastBookPly >= SKIP_MIN_BOOK_PLY;

  // The replay overwrites the history records it passes; keep the moves.
  Move moves[MAX_HISTORY];
  for (int i = 0; i < gamePly; i++) moves[i] = rootBlock.gameHistory[i].move;

  setupPosition();
  int ply = 0;
  // The engine's moves have the parity of its last book move.
  if (gameState.lastBookPly & 1) {
    rootBlock.ply = 0;
    replayMove(moves[ply++]);
  }
  for (; ply <= gameState.lastBookPly; ply += 2) {
    rootBlock.ply = 0;
    replayMove(moves[ply]);
    uint64_t offset = 0;
    bool fromSection0 = true;
    BookRecord* record = findBookRecord(0, &offset);
    if (!record && bookSectionLoaded(1)) {
      record = findBookRecord(1, &offset);
      fromSection0 = false;
    }
    if (!record) {
      ply++;
      break;
    }
    BookRecord updated = *record;
    updateRecord(updated, offset, result, barLastMoves && ply >= gameState.lastBookPly - SKIP_PLIES);
    if (fromSection0 && bookSectionLoaded(1)) copyLearningToSection1(updated);
    replayMove(moves[ply + 1]);
  }
  // Back to the game position.
  for (; ply < gamePly; ply++) {
    rootBlock.ply = 0;
    replayMove(moves[ply]);
  }
  rootBlock.ply = 0;
}
#endif
