// The decisive search plays its announced mates out against stockfish, a
// real defender that answers every move.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "search/decisive.h"
#include "search/search.h"
#include "tests/decisive_search_fixture.h"
#include "tests/engine_process.h"

namespace {

using DecisivePlayout = DecisiveSearchFixture;

// Stockfish as the defender, one process per game. Each reply is a search of
// fixed depth that runs to its end, on one thread with the default hash, so
// the same moves get the same reply however loaded the machine is, and the
// game and the engine's searches in it come out the same on every run.
class StockfishDefender {
 public:
  static constexpr const char* PROGRAM = "/usr/games/stockfish";
  static constexpr int DEPTH = 12;   // plies of each reply

  StockfishDefender() : process_(launch()) {}

  // True once stockfish has answered the handshake.
  bool start() { return process_.startUci(); }

  // The reply after the moves played from fen, or "" when none came.
  std::string reply(const char* fen, const std::vector<std::string>& moves) {
    std::string position = "position fen " + std::string(fen) + " moves";
    for (const std::string& m : moves) position += " " + m;
    process_.send(position);
    process_.send("go depth " + std::to_string(DEPTH));
    char move[16];
    if (!process_.waitFor("bestmove") || std::sscanf(process_.lastLine().c_str(), "bestmove %15s", move) != 1)
      return "";
    return move;
  }

 private:
  static EngineLaunch launch() {
    EngineLaunch launch;
    launch.program = PROGRAM;
    return launch;
  }

  EngineProcess process_;
};

bool stockfishExists() { return access(StockfishDefender::PROGRAM, X_OK) == 0; }

// The engine announces a mate and plays it out against stockfish: every
// announcement is a mate, none later than the one before allows, and the
// game ends in mate no later than the first announced. After each reply the
// engine searches again to the depth of its first search, on the table the
// search before left, as in a game; in the KQK game no such search may cost
// more than its limit of nodes.
TEST_F(DecisivePlayout, PlaysTheAnnouncedMateOutAgainstStockfish) {
  if (!stockfishExists()) GTEST_SKIP() << "stockfish is not installed";
  const struct {
    const char* fen;
    int depth;             // plies of every search
    int mateIn;            // moves, as the first search announces it
    uint64_t nodeLimit;    // of each search after the first; 0: none
  } games[] = {
      {"8/8/1KP5/8/8/8/8/k7 w - - 0 1", 18, 8, 0},
      // The first search, on an empty table, costs about 3 million nodes,
      // the later ones up to 200,000. When the full-window quiescence would
      // not take the table's mated bounds, the second cost 220 million.
      {"8/8/8/3k4/8/8/8/KQ6 w - - 0 1", 26, 9, 1000000},
      {"8/8/8/8/3K4/8/7R/1k6 w - - 0 1", 10, 3, 0},
  };
  for (const auto& game : games) {
    SCOPED_TRACE(game.fen);
    StockfishDefender stockfish;
    ASSERT_TRUE(stockfish.start());
    search(game.fen, game.depth);
    ASSERT_EQ(scoreHistory[0], mateIn(game.mateIn));
    std::vector<std::string> moves;
    int announced = game.mateIn, played = 0;
    for (;;) {
      ASSERT_GE(rootBlock.pvLength[0], 1);
      const Move move = rootBlock.pv[0][0];
      moves.push_back(moveToText(rootBlock, move));
      ASSERT_EQ(makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE), 1);
      rootBlock.ply = 0;
      played++;
      if (isCheckmate(rootBlock)) break;
      ASSERT_LT(played, announced);
      const std::string reply = stockfish.reply(game.fen, moves);
      Move answer = 0;
      ASSERT_EQ(parseMoveText(rootBlock, answer, reply.c_str()), 1) << reply;
      moves.push_back(reply);
      ASSERT_EQ(makeMove(rootBlock, answer, -MATE_SCORE, MATE_SCORE), 1);
      rootBlock.ply = 0;
      runSearchDecisive();
      if (game.nodeLimit) {
        EXPECT_LE(decisiveState.searchNodes, game.nodeLimit) << "after " << reply;
      }
      const int left = (MATE_SCORE + 1 - scoreHistory[0]) / 2;
      ASSERT_GT(scoreHistory[0], MATE_BOUND);
      ASSERT_LE(played + left, announced);
      announced = played + left;
    }
    EXPECT_LE(played, game.mateIn);
  }
}

}  // namespace
