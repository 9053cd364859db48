// The console program's long runs: the speed benchmark "si" and an analysis
// that runs long enough to save its table. They take a while, so they run
// with the refereed games (the games label), not with every unit run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/engine_session.h"

namespace {

namespace fs = std::filesystem;

class LongRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do
      directory = fs::temp_directory_path() / ("vesk-long-" + std::to_string(random()));
    while (!fs::create_directory(directory));
  }
  void TearDown() override { fs::remove_all(directory); }

  void configure(const std::string& text) { std::ofstream(directory / "vesk.cfg") << text; }

  fs::path directory;
};

const std::string FOURTH_POSITION_BOARD[] = {
    "r . . . . . k .", "p . . . . n . p", ". . . . . . p .", ". . . P p . . .",
    ". . p . P . . .", ". r . . . . . .", ". . B . . . P P", "R . . . . R . K",
};

// What one run of "si" printed: the nodes of each position and the figures.
struct BenchmarkRun {
  std::vector<unsigned long long> nodes;
  unsigned long long totalNodes = 0, totalMs = 0;
  std::string thisMachine;
};

// Reads the lines of one "si" from lines[at] on: four position lines, the two
// summary lines with their blank lines, then the board of the fourth position
// that a "board" sent during the benchmark printed once it had ended. at
// moves past them.
BenchmarkRun readBenchmark(const std::vector<std::string>& lines, size_t& at) {
  BenchmarkRun run;
  EXPECT_GE(lines.size(), at + 16);
  if (lines.size() < at + 16) return run;
  const std::regex position(R"(Position (\d) ->  Time: (\d+)ms, Nodes: (\d+))");
  for (int i = 0; i < 4; i++) {
    std::smatch match;
    const std::string& line = lines[at + i];
    EXPECT_TRUE(std::regex_match(line, match, position)) << line;
    if (match.empty()) return run;
    EXPECT_EQ(match[1], std::to_string(i + 1));
    run.totalMs += std::stoull(match[2]);
    run.nodes.push_back(std::stoull(match[3]));
    run.totalNodes += run.nodes.back();
  }
  EXPECT_EQ(lines[at + 4], "");
  std::smatch match;
  EXPECT_TRUE(std::regex_match(lines[at + 5], match,
                               std::regex(R"(Avg KNPS on P4 1\.7GHz is 416\.558  ,  Avg KNPS for this machine is (\d+\.\d{3}))")))
      << lines[at + 5];
  if (!match.empty()) run.thisMachine = match[1];
  EXPECT_EQ(lines[at + 6], "");
  EXPECT_TRUE(std::regex_match(lines[at + 7], std::regex(R"(\*\*\* Speed Index is \d+\.\d{3} \*\*\*)")))
      << lines[at + 7];
  for (int i = 0; i < 8; i++) EXPECT_EQ(lines[at + 8 + i], FOURTH_POSITION_BOARD[i]);
  at += 16;
  return run;
}

// "si" as the first line starts the engine, which then speaks xboard; "si"
// again from the game. With one thread the benchmark searches the same trees
// every time: its node counts are the signature of the search.
TEST_F(LongRun, SpeedIndexPrintsItsLinesAndRepeatsItsNodeCounts) {
  configure("MAX_THREADS 1\n");
  EngineSession engine(directory.string());
  for (int run = 0; run < 2; run++) {
    engine.send("si");
    engine.send("board");
    ASSERT_TRUE(engine.waitFor(FOURTH_POSITION_BOARD[7], 300)) << run;
  }
  engine.send("ping 7");
  EXPECT_TRUE(engine.waitFor("pong 7"));
  EXPECT_EQ(engine.finish(), 0);

  size_t at = 2;   // after the banner
  const BenchmarkRun first = readBenchmark(engine.lines(), at);
  const BenchmarkRun second = readBenchmark(engine.lines(), at);
  ASSERT_LT(at, engine.lines().size());
  EXPECT_EQ(engine.lines()[at], "pong 7");
  ASSERT_EQ(first.nodes.size(), 4u);
  EXPECT_EQ(first.nodes, second.nodes);
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3f",
                float(first.totalNodes) / float(first.totalMs > 0 ? first.totalMs : 1));
  EXPECT_EQ(first.thisMachine, figure);
  std::cout << "si nodes:";
  for (unsigned long long nodes : first.nodes) std::cout << ' ' << nodes;
  std::cout << " (total " << first.totalNodes << ")\n";
}

// An analysis with SaveAnalysisFile set saves its table once a pass ends more
// than ten seconds after it began: the start position's FEN, its zero byte,
// the slot count and every slot of the 8 MB table.
TEST_F(LongRun, LongAnalysisSavesItsTable) {
  configure("TT_SIZE 8\nSAVE_ANALYSIS_FILE analysis.bin\n");
  EngineSession engine(directory.string());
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
