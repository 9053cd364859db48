// The decisive search plays its announced mates out against stockfish, a
// real defender that answers every move.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "search/decisive.h"
#include "search/search.h"
#include "search/tt.h"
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
// engine searches again to the depth of its first search.
TEST_F(DecisivePlayout, PlaysTheAnnouncedMateOutAgainstStockfish) {
  if (!stockfishExists()) GTEST_SKIP() << "stockfish is not installed";
  const struct {
    const char* fen;
    int depth;         // plies of every search
    int mateIn;        // moves, as the first search announces it
    bool keepsTable;   // each search goes on with the table the one before left, as in a game
  } games[] = {
      {"8/8/1KP5/8/8/8/8/k7 w - - 0 1", 18, 8, true},
      // Against stockfish's defence a kept table makes the searches after its
      // first replies a hundred times longer than a cleared one: each search
      // starts on a cleared table.
      {"8/8/8/3k4/8/8/8/KQ6 w - - 0 1", 26, 9, false},
      {"8/8/8/8/3K4/8/7R/1k6 w - - 0 1", 10, 3, true},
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
      if (!game.keepsTable) clearHashTables();
      runSearchDecisive();
      const int left = (MATE_SCORE + 1 - scoreHistory[0]) / 2;
      ASSERT_GT(scoreHistory[0], MATE_BOUND);
      ASSERT_LE(played + left, announced);
      announced = played + left;
    }
    EXPECT_LE(played, game.mateIn);
  }
}

}  // namespace
