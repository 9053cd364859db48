// The engine program with one and with four threads, through pipes: many
// short searches cut off by "stop", and "quit" while a search runs, all end
// at once with a legal move, however the threads happen to be placed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/engine_process.h"
#include "tests/scratch_directory.h"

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

// xboard's "." during a threaded analysis prints the status line while
// workers merge their results into the block whose nodes it counts: every
// request is answered, with a node count, and the program ends cleanly.
TEST_P(ThreadedSession, StatusLinesDuringAnAnalysisAreAllAnswered) {
  ScratchDirectory directory;
  std::ofstream(directory / "vesk.cfg") << "MAX_THREADS " << GetParam() << "\n";
  EngineProcess engine(directory.string());
  ASSERT_TRUE(engine.startXboard());
  engine.send("setboard r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11");
  engine.send("analyze");
  constexpr int REQUESTS = 100;
  for (int i = 0; i < REQUESTS; i++) {
    engine.send(".");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  engine.send("exit");
  engine.send("quit");
  EXPECT_EQ(engine.finish(REPLY_SECONDS), 0);

  const auto lines = engine.linesStartingWith("stat01: ");
  EXPECT_EQ(lines.size(), size_t(REQUESTS));
  for (const std::string& line : lines) {
    unsigned long long nodes = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "stat01: %*d %llu", &nodes), 1) << line;
    EXPECT_GT(nodes, 0u) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadedSession, ::testing::Values(1, 4));

}  // namespace
