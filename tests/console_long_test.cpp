// The console program's long runs: the speed benchmark "si" and an analysis
// that runs long enough to save its table. They take a while, so they run
// with the refereed games (the games label), not with every unit run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/engine_process.h"
#include "tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

class LongRun : public ::testing::Test {
 protected:

  void configure(const std::string& text) { std::ofstream(directory / "vesk.cfg") << text; }

  ScratchDirectory scratch{"vesk-long-"};
  const fs::path directory = scratch.path();
};

const std::string FOURTH_POSITION_BOARD[] = {
    "r . . . . . k .", "p . . . . n . p", ". . . . . . p .", ". . . P p . . .",
    ". . p . P . . .", ". r . . . . . .", ". . B . . . P P", "R . . . . R . K",
};

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Reads the lines of one "si" from lines[at] on: four position lines, the two
// summary lines with their blank lines and the figures the position lines
// give, then the board of the fourth position that a "board" sent during the
// benchmark printed once it had ended. at moves past them. Returns the node
// counts of the four positions.
std::vector<unsigned long long> readBenchmark(const std::vector<std::string>& lines, size_t& at) {
  std::vector<unsigned long long> counts;
  EXPECT_GE(lines.size(), at + 16);
  if (lines.size() < at + 16) return counts;
  unsigned long long totalNodes = 0, totalMs = 0;
  for (int i = 0; i < 4; i++) {
    const std::string& line = lines[at + i];
    int number = 0;
    unsigned long long ms = 0, nodes = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "Position %d -> Time: %llums, Nodes: %llu", &number, &ms, &nodes), 3) << line;
    EXPECT_EQ(line, "Position " + std::to_string(i + 1) + " ->  Time: " + std::to_string(ms) +
                        "ms, Nodes: " + std::to_string(nodes));
    totalMs += ms;
    totalNodes += nodes;
    counts.push_back(nodes);
  }
  // Single precision, as the engine computes them; a total under 1 ms counts as 1.
  const float reference = float(40045372) / float(96134);
  const float thisMachine = float(totalNodes) / float(totalMs > 0 ? totalMs : 1);
  EXPECT_EQ(lines[at + 4], "");
  EXPECT_EQ(lines[at + 5], "Avg KNPS on P4 1.7GHz is 416.558  ,  Avg KNPS for this machine is " +
                               format("%.3f", thisMachine));
  EXPECT_EQ(lines[at + 6], "");
  EXPECT_EQ(lines[at + 7], "*** Speed Index is " + format("%.3f", thisMachine / reference) + " ***");
  for (int i = 0; i < 8; i++) EXPECT_EQ(lines[at + 8 + i], FOURTH_POSITION_BOARD[i]);
  at += 16;
  return counts;
}

// "si" as the first line starts the engine, which then speaks xboard; "si"
// again from the game. With one thread the benchmark searches the same trees
// every time: its node counts are the signature of the search.
TEST_F(LongRun, SpeedIndexPrintsItsLinesAndRepeatsItsNodeCounts) {
  configure("MAX_THREADS 1\n");
  EngineProcess engine(directory.string());
  for (int run = 0; run < 2; run++) {
    engine.send("si");
    engine.send("board");
    ASSERT_TRUE(engine.waitFor(FOURTH_POSITION_BOARD[7], 300)) << run;
  }
  engine.send("ping 7");
  EXPECT_TRUE(engine.waitFor("pong 7"));
  EXPECT_EQ(engine.finish(), 0);

  size_t at = 2;   // after the banner
  const std::vector<unsigned long long> first = readBenchmark(engine.lines(), at);
  const std::vector<unsigned long long> second = readBenchmark(engine.lines(), at);
  ASSERT_LT(at, engine.lines().size());
  EXPECT_EQ(engine.lines()[at], "pong 7");
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first, second);
  std::cout << "si nodes:";
  for (unsigned long long nodes : first) std::cout << ' ' << nodes;
  std::cout << '\n';
}

// Lines that come while the benchmark runs wait until it has ended and are
// then carried out in the order they came, a "quit" among them: none cuts a
// position's search short (an xboard "ping" stops a search it reaches, and so
// does "quit"), so the node counts are those of an undisturbed run. One
// "ping" is waiting when the benchmark starts, the other arrives while it
// searches.
TEST_F(LongRun, LinesDuringTheBenchmarkWaitForItsEnd) {
  configure("MAX_THREADS 1\n");
  EngineProcess engine(directory.string());
  engine.send("si");
  engine.send("board");
  ASSERT_TRUE(engine.waitFor(FOURTH_POSITION_BOARD[7], 300));

  engine.write("si\nboard\nping 1\n");
  usleep(300000);
  engine.send("ping 2");
  engine.send("quit");
  EXPECT_EQ(engine.finish(300), 0);

  size_t at = 2;   // after the banner
  const std::vector<unsigned long long> undisturbed = readBenchmark(engine.lines(), at);
  const std::vector<unsigned long long> withInput = readBenchmark(engine.lines(), at);
  EXPECT_EQ(withInput, undisturbed);
  const std::vector<std::string> rest(engine.lines().begin() + long(std::min(at, engine.lines().size())),
                                      engine.lines().end());
  EXPECT_EQ(rest, (std::vector<std::string>{"pong 1", "pong 2"}));
}

// An analysis with SaveAnalysisFile set saves its table once a pass ends more
// than ten seconds after it began: the start position's FEN, its zero byte,
// the slot count and every slot of the 8 MB table.
TEST_F(LongRun, LongAnalysisSavesItsTable) {
  configure("TT_SIZE 8\nSAVE_ANALYSIS_FILE analysis.bin\n");
  EngineProcess engine(directory.string());
  engine.send("uci");
  engine.send("position startpos");
  engine.send("go infinite");
  const fs::path file = directory / "analysis.bin";
  for (int i = 0; i < 1200 && !fs::exists(file); i++) usleep(100000);
  engine.send("stop");
  EXPECT_TRUE(engine.waitFor("bestmove", 120));
  EXPECT_EQ(engine.finish(), 0);

  ASSERT_TRUE(fs::exists(file));
  const std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  EXPECT_EQ(fs::file_size(file), fen.size() + 1 + 4 + 8 * (1u << 20));
  std::ifstream bytes(file, std::ios::binary);
  std::string head(fen.size() + 5, '\0');
  bytes.read(head.data(), std::streamsize(head.size()));
  EXPECT_EQ(head, fen + '\0' + std::string("\x00\x00\x10\x00", 4));
  EXPECT_FALSE(fs::exists(directory / "analysis.bin.tmp"));
}

}  // namespace
