// The end of the game: the result line after the last move, and whether the
// game is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/makemove.h"
#include "frontend/game.h"
#include "frontend/result.h"
#include "search/search.h"
#include "tests/move_helpers.h"

namespace {

// Passed as lastScore in the insufficient-material cases, where this value keeps the draw line
// from being printed.
constexpr int NO_SEARCH_YET = 30000;   // scoreHistory[0] of a new game

// A test game: a FEN, the moves to play from it as coordinate text, and a fifty-move counter.
struct Game {
  const char* fen;
  std::vector<const char*> moves;
  int fiftyCounter = 0;                // set before the moves are played
};

// Sets the game up, plays its moves and returns what checkGameResult printed
// after the last one.
std::string resultAfter(const Game& game, int computer = SIDE_NONE, int lastScore = 0) {
  setUpFen(game.fen);
  // Overwrites the halfmove count that setUpFen read from the FEN, so a case can start at 99. A
  // quiet move then brings it to 100 and triggers the fifty-move draw, while 98 only reaches 99.
  rootBlock.fiftyCounter = game.fiftyCounter;
  for (const char* text : game.moves) {
    Move move = listedMove(rootBlock, text);
    EXPECT_NE(move, 0u) << text;
    // The full window from -MATE_SCORE to MATE_SCORE plays the move without any score cut-off; a
    // result of 1 means the move was made.
    EXPECT_EQ(makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE), 1) << text;
  }
  // Every call resets these globals, because gameState and scoreHistory persist from one case to
  // the next.
  gameState.computerSide = computer;
  scoreHistory[0] = lastScore;
  // Cleared so that the test sees only what this checkGameResult call sets.
  gameState.gameOver = 0;
  // Captures everything checkGameResult prints; an empty string means it announced no result.
  testing::internal::CaptureStdout();
  checkGameResult();
  return testing::internal::GetCapturedStdout();
}

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const Game FOOLS_MATE = {START, {"f2f3", "e7e5", "g2g4", "d8h4"}};     // white is mated
const Game BACK_RANK_MATE = {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}};   // black is mated

// With no engine side the winner's colour is named. When the engine is on the winning side the
// line reads "Computer wins", and when it is on the losing side it reads "You win".
TEST(GameResult, MateNamesTheWinnerFromTheEnginesSide) {
  struct Case {
    const Game& game;
    int computer;
    const char* line;
  } cases[] = {
      {FOOLS_MATE, SIDE_NONE, "0-1 {Black wins}\n"},
      {FOOLS_MATE, BLACK, "0-1 {Computer wins}\n"},
      {FOOLS_MATE, WHITE, "0-1 {You win}\n"},
      {BACK_RANK_MATE, SIDE_NONE, "1-0 {White wins}\n"},
      {BACK_RANK_MATE, WHITE, "1-0 {Computer wins}\n"},
      {BACK_RANK_MATE, BLACK, "1-0 {You win}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resultAfter(c.game, c.computer), c.line) << c.game.fen << " engine " << c.computer;
    EXPECT_EQ(gameState.gameOver, 1);
  }
}

TEST(GameResult, DrawsEndTheGameOnlyWhenTheyHold) {
  struct Case {
    const char* name;
    Game game;
    const char* line;   // empty: no result, the game goes on
  } cases[] = {
      {"stalemate", {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", {"f1f7"}}, "1/2-1/2 {Stalemate}\n"},
      {"check with a way out", {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", {"f1h1"}}, ""},
      {"hundredth quiet ply", {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a2"}, 99}, "1/2-1/2 {Draw by fifty move rule}\n"},
      {"ninety-ninth quiet ply", {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a2"}, 98}, ""},
      {"pawn move resets the count", {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", {"a2a3"}, 99}, ""},
      {"mate on the hundredth ply", {BACK_RANK_MATE.fen, BACK_RANK_MATE.moves, 99}, "1-0 {White wins}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resultAfter(c.game), c.line) << c.name;
    // The game is over exactly when a result line was printed.
    EXPECT_EQ(gameState.gameOver, c.line[0] != '\0') << c.name;
  }
}

// Knights out and back twice bring each position round a third time; the start
// position's fourth occurrence is not announced again.
TEST(GameResult, ThirdOccurrenceOfAPositionIsADraw) {
  const std::vector<const char*> shuffle = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6",
                                            "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
  // Each prefix of the shuffle is played as a fresh game. The start position recurs after 4 and 8
  // plies, so ply 8 is its third occurrence. Plies 9 to 11 are third occurrences of the positions
  // first seen after plies 1 to 3. Ply 12 is the start position's fourth occurrence, which prints
  // nothing.
  for (size_t plies = 1; plies <= shuffle.size(); plies++) {
    Game game = {START, std::vector<const char*>(shuffle.begin(), shuffle.begin() + plies)};
    const bool third = plies >= 8 && plies <= 11;
    EXPECT_EQ(resultAfter(game), third ? "1/2-1/2 {Draw by repetition}\n" : "") << plies << " plies";
    EXPECT_EQ(gameState.gameOver, third ? 1 : 0) << plies << " plies";
  }
}

// gameOver stays 0 for every case here. The line is withheld when lastScore is NO_SEARCH_YET or
// -29000, but it is still printed at -28999.
TEST(GameResult, InsufficientMaterialIsAnnouncedButTheGameGoesOn) {
  const char* const line = "1/2-1/2 {Insufficient material}\n";
  struct Case {
    const char* name;
    Game game;
    int lastScore;
    const char* expected;
  } cases[] = {
      {"bare kings", {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {"e1d1"}}, 0, line},
      {"lone bishop", {"4k3/8/8/8/8/8/2B5/4K3 w - - 0 1", {"e1d1"}}, 0, line},
      {"lone knight", {"4k3/8/8/8/8/8/2N5/4K3 w - - 0 1", {"e1d1"}}, -28999, line},
      {"bishops on one colour", {"4k3/8/8/3b4/8/8/2B5/4K3 w - - 0 1", {"e1d1"}}, 0, line},
      {"bishops on both colours", {"4k3/8/8/4b3/8/8/2B5/4K3 w - - 0 1", {"e1d1"}}, 0, ""},
      {"knight each", {"4k3/8/8/3n4/8/8/2N5/4K3 w - - 0 1", {"e1d1"}}, 0, ""},
      {"two bishops", {"4k3/8/8/8/8/8/2BB4/4K3 w - - 0 1", {"e1e2"}}, 0, ""},
      {"rook", {"4k3/8/8/8/8/8/2R5/4K3 w - - 0 1", {"e1d1"}}, 0, ""},
      {"pawn", {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", {"e1d1"}}, 0, ""},
      {"no search since the new game", {"4k3/8/8/8/8/8/2B5/4K3 w - - 0 1", {"e1d1"}}, NO_SEARCH_YET, ""},
      {"the last search saw a mate", {"4k3/8/8/8/8/8/2B5/4K3 w - - 0 1", {"e1d1"}}, -29000, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resultAfter(c.game, SIDE_NONE, c.lastScore), c.expected) << c.name;
    EXPECT_EQ(gameState.gameOver, 0) << c.name;
  }
}

}  // namespace
