// A position whose first iterations take millions of nodes (many queens),
// played through pipes: the engine answers the interface and keeps its time
// from its first iteration on.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_process.h"

namespace {

const char* const MANY_QUEENS = "position fen rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1";
// Long enough for a loaded machine, far shorter than the first three iterations.
constexpr int REPLY_SECONDS = 10;

struct ManyQueens : EngineProcess {
  ManyQueens() {
    startUci();
    send(MANY_QUEENS);
  }
};

TEST(ManyQueensSession, AnswersIsReadyAndStop) {
  ManyQueens engine;
  engine.send("go infinite");
  engine.send("isready");
  ASSERT_TRUE(engine.waitFor("readyok", REPLY_SECONDS));
  engine.send("stop");
  ASSERT_TRUE(engine.waitFor("bestmove ", REPLY_SECONDS));
  EXPECT_NE(engine.lastLine(), "bestmove 0000");
}

TEST(ManyQueensSession, KeepsItsMoveTime) {
  ManyQueens engine;
  engine.send("go movetime 500");
  ASSERT_TRUE(engine.waitFor("bestmove ", REPLY_SECONDS));
  EXPECT_NE(engine.lastLine(), "bestmove 0000");
}

TEST(ManyQueensSession, QuitsDuringTheFirstIteration) {
  ManyQueens engine;
  engine.send("go infinite");
  engine.send("quit");
  EXPECT_EQ(engine.finish(REPLY_SECONDS), 0);
}

}  // namespace
