// Game result detection.
#include "frontend/result.h"

#include <cstdio>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "board/position.h"
#include "frontend/game.h"
#include "frontend/settings.h"
#include "search/search.h"

// Non-pawn material of a side that cannot mate alone: one knight or one bishop.
constexpr int LONE_MINOR_LIMIT = 500;

// Does the side to move have a legal move? Each listed move is tried and taken back.
static bool hasLegalMove(SearchBlock& block) {
  block.ply = 0;
  generateMoveList(block, analyzing.load(std::memory_order_relaxed));
  for (uint32_t i = block.listStart[0]; i < block.listStart[1]; i++)
    if (makeMove(block, block.moveStack[i].move, -MATE_SCORE, MATE_SCORE)) {
      unmakeMove(block);
      return true;
    }
  return false;
}

static int squareColour(int square) { return (rankOf(square) + fileOf(square)) & 1; }

// Neither side can ever mate: no pawns, at most one minor piece a side, and
// either at most one minor in all or two bishops running on squares of one colour.
static bool isInsufficientMaterial(const SearchBlock& block) {
  for (int colour = WHITE; colour <= BLACK; colour++)
    if (block.pieceCount[colour][PAWN] != 0 || block.nonPawnMaterial[colour] >= LONE_MINOR_LIMIT)
      return false;
  if (block.menCount <= 3)
    return true;
  if (block.pieceCount[WHITE][BISHOP] != 1 || block.pieceCount[BLACK][BISHOP] != 1)
    return false;
  const int whiteBishop = bitScanForward(block.pieceBitboards[WHITE][BISHOP]);
  const int blackBishop = bitScanForward(block.pieceBitboards[BLACK][BISHOP]);
  return squareColour(whiteBishop) == squareColour(blackBishop);
}

static void printResultLine(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void checkGameResult() {
  SearchBlock& block = rootBlock;
  // A full game record takes no further move, so legality cannot be tried:
  // claim nothing rather than a false mate.
  if (block.gamePly + 1 >= MAX_HISTORY)
    return;

  char line[64];
  if (!hasLegalMove(block)) {
    if (isInCheck(block)) {
      const int mated = block.sideToMove;
      const char* text = mated == gameState.computerSide             ? "You win"
                         : block.otherSide == gameState.computerSide ? "Computer wins"
                         : mated == BLACK                            ? "White wins"
                                                                     : "Black wins";
      std::snprintf(line, sizeof line, "%s {%s}", mated == BLACK ? "1-0" : "0-1", text);
    } else {
      std::snprintf(line, sizeof line, "1/2-1/2 {Stalemate}");
    }
  } else if (countRepetitions(block) == 2) {
    std::snprintf(line, sizeof line, "1/2-1/2 {Draw by repetition}");
  } else if (block.fiftyCounter >= 100) {
    std::snprintf(line, sizeof line, "1/2-1/2 {Draw by fifty move rule}");
  } else {
    // Claimed only once a search has seen no mate (a new game's 30000 counts
    // as one); the game goes on, and the claim comes again after every move.
    if (isInsufficientMaterial(block) && std::abs(scoreHistory[0]) < MATE_BOUND)
      printResultLine("1/2-1/2 {Insufficient material}");
    return;
  }
  gameState.gameOver = 1;
  printResultLine(line);
}
