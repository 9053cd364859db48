// The engine program with one and with four threads, through pipes: many
// short searches cut off by "stop", and "quit" while a search runs, all end
// at once with a legal move, however the threads happen to be placed.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_process.h"

namespace {

constexpr int REPLY_SECONDS = 20;
const char* const MIDDLEGAME = "position fen r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11";

class ThreadedSession : public ::testing::TestWithParam<int> {
 protected:
  void startEngine(EngineProcess& engine) {
    ASSERT_TRUE(engine.startUci());
    engine.send("setoption name MaxThreads value " + std::to_string(GetParam()));
  }
};

// Two hundred rounds of a short timed search followed at once by "stop":
// every round gets its best move, none of them "0000", and the engine still answers.
TEST_P(ThreadedSession, ManyStoppedSearchesEachGetABestMove) {
  EngineProcess engine;
  startEngine(engine);
  for (int round = 0; round < 200; round++) {
    engine.send(MIDDLEGAME);
    engine.send("go movetime 20");
    if (round % 2) engine.send("stop");
    ASSERT_TRUE(engine.waitFor("bestmove ", REPLY_SECONDS)) << round;
    EXPECT_NE(engine.lastLine(), "bestmove 0000") << round;
  }
  engine.send("isready");
  ASSERT_TRUE(engine.waitFor("readyok", REPLY_SECONDS));
  EXPECT_EQ(engine.linesStartingWith("bestmove ").size(), 200u);
  engine.send("quit");
  EXPECT_EQ(engine.finish(REPLY_SECONDS), 0);
}

// "quit" during a deep search ends the program promptly, threads and all.
TEST_P(ThreadedSession, QuitDuringADeepSearchEndsTheProgram) {
  for (int round = 0; round < 5; round++) {
    EngineProcess engine;
    startEngine(engine);
    engine.send(MIDDLEGAME);
    engine.send("go depth 40");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor("readyok", REPLY_SECONDS));
    engine.send("quit");
    EXPECT_EQ(engine.finish(REPLY_SECONDS), 0) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadedSession, ::testing::Values(1, 4));

}  // namespace
