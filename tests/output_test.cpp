// The search's output lines, text for text, in both protocols: PV lines with
// their score smoothing and mate scores, fail-high, current-move, MultiPV and
// "stat01:" lines, and the insertion of MultiPV lines by score.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "board/makemove.h"
#include "board/movetext.h"
#include "frontend/clock.h"
#include "frontend/settings.h"
#include "search/output.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/move_helpers.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

Move coordinates(const char* text) { return makeMoveWord(squareFromText(text), squareFromText(text + 2)); }

// What the call printed on standard output.
std::string printed(const std::function<void()>& print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

// The start position in UCI mode with fixed counters. The search start lies
// ahead of the engine clock, which counts as no time spent: every time field
// reads 0 and nps is nodes x 1000.
class OutputLines : public ::testing::Test {
 protected:
  void SetUp() override {
    setUpFen(START);
    engineFlags = FLAG_UCI | FLAG_POST;
    timeState.searchStartMs = readClockMs() + 3600000;
    searchNodes = 12345;
    selDepth.store(10);
    tbHits.store(7);
    rootState.tbProbeLimit = 5;
    rootState.iterationDepth = 8;
    multiPV = 1;
    lastPrintedScore = 0;
    lastPrintedMove = 0;
    pvLinePrinted = 0;
  }
  void TearDown() override {
    engineFlags = FLAG_XBOARD | FLAG_POST;
    multiPV = 1;
    searchNodes = 0;
    selDepth.store(0);
    tbHits.store(0);
  }
  static void setPv(std::initializer_list<const char*> moves) {
    int n = 0;
    for (const char* text : moves) rootBlock.pv[0][n++] = coordinates(text);
    rootBlock.pvLength[0] = n;
  }
};

TEST_F(OutputLines, PvLineInBothProtocols) {
  setPv({"e2e4", "e7e5", "g1f3"});
  EXPECT_EQ(printed([] { printPvLineNormal(6, 25); }),
            "info score cp 25 depth 3 seldepth 5 time 0 nodes 12345 nps 12345000 tbhits 7 pv e2e4 e7e5 g1f3\n");
  EXPECT_EQ(pvLinePrinted, 1);
  EXPECT_EQ(lastPrintedMove, coordinates("e2e4"));
  EXPECT_EQ(rootBlock.ply, 0);

  engineFlags = FLAG_XBOARD | FLAG_POST;
  EXPECT_EQ(printed([] { printPvLineNormal(6, -25); }), " 3   -25      0 12345   e4 e5 Nf3\n");
  // A depth of 0 reprints the last line built.
  EXPECT_EQ(printed([] { printPvLineNormal(0, 999); }), " 3   -25      0 12345   e4 e5 Nf3\n");
  // SAN with check marks, and nothing at all without FLAG_POST.
  setUpFen("rnbqkbnr/ppp1pppp/3p4/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  engineFlags = FLAG_XBOARD | FLAG_POST;
  setPv({"f1b5", "c7c6"});
  EXPECT_EQ(printed([] { printPvLineNormal(4, 10); }), " 2    10      0 12345   Bb5+ c6\n");
  engineFlags = FLAG_XBOARD;
  EXPECT_EQ(printed([] { printPvLineNormal(4, 10); }), "");
  EXPECT_EQ(printed([] { printPvLineNormal(0, 10); }), "");
}

TEST_F(OutputLines, UciScoresShowMatesInMoves) {
  const struct {
    int score;
    const char* shown;
  } cases[] = {
      {29999, "mate 1"},  {29998, "mate 1"},     {29001, "mate 500"}, {29000, "cp 29000"},
      {-29998, "mate -1"}, {-29999, "mate -1"}, {-29001, "mate -500"}, {-29000, "cp -29000"},
      {0, "cp 0"},
  };
  setPv({"e2e4"});
  for (const auto& c : cases) {
    const std::string line = printed([&] { printPvLineNormal(2, c.score); });
    EXPECT_EQ(line.substr(0, line.find(" depth")), std::string("info score ") + c.shown) << c.score;
  }
}

TEST_F(OutputLines, WindowEdgeScoresAreSmoothed) {
  const struct {
    int lastShown, score, shown;
  } cases[] = {
      {350, 500, 425},    // more than 100 apart: the average
      {480, 500, 480},    // close: the last score stands
      {400, 500, 400},    // exactly 100 apart is close
      {100, 750, 425},    {850, 1000, 925}, {-350, -500, -425},
      {350, 501, 501},    // not an edge: shown as it is
  };
  setPv({"e2e4"});
  engineFlags = FLAG_XBOARD | FLAG_POST;
  for (const auto& c : cases) {
    lastPrintedScore = c.lastShown;
    const std::string line = printed([&] { printPvLineNormal(2, c.score); });
    char expected[64];
    std::snprintf(expected, sizeof expected, " 1 %5d      0 12345   e4\n", c.shown);
    EXPECT_EQ(line, expected) << c.lastShown << " then " << c.score;
    EXPECT_EQ(lastPrintedScore, c.shown);
  }
}

TEST_F(OutputLines, TablebaseDrawRootShowsZero) {
  rootState.tbProbeLimit = -2;
  setPv({"e2e4"});
  lastPrintedScore = 350;
  EXPECT_EQ(printed([] { printPvLineNormal(2, 500); }),
            "info score cp 0 depth 1 seldepth 5 time 0 nodes 12345 nps 12345000 tbhits 7 pv e2e4\n");
  EXPECT_EQ(lastPrintedScore, 425);   // the smoothed score is kept for the next line
  setPv({"d2d4"});
  EXPECT_EQ(printed([] { printFailHighLineNormal(); }),
            "info score cp 0 depth 4 seldepth 5 time 0 nodes 12345 nps 12345000 tbhits 7 pv d2d4\n");
  multiPV = 2;
  multiPvLines[0] = {{coordinates("e2e4"), 0}, 120, 10, 12, 1000, 5000, 0};
  multiPvLines[1] = {{0}, 0, -1, 0, 0, 0, 0};
  EXPECT_EQ(printed([] { printMultiPvNormal(); }),
            "info multipv 1 score cp 0 depth 5 seldepth 6 time 1000 nodes 5000 nps 5000 tbhits 0 pv e2e4\n");
}

TEST_F(OutputLines, FailHighLineOncePerMove) {
  lastPrintedScore = 25;
  setPv({"g1f3"});
  lastPrintedMove = coordinates("g1f3");
  EXPECT_EQ(printed([] { printFailHighLineNormal(); }), "");   // the move shown last
  setPv({"e2e4"});
  EXPECT_EQ(printed([] { printFailHighLineNormal(); }),
            "info score cp 26 depth 4 seldepth 5 time 0 nodes 12345 nps 12345000 tbhits 7 pv e2e4\n");
  EXPECT_EQ(printed([] { printFailHighLineNormal(); }), "");
  // UCI prints it without FLAG_POST too; xboard only with it.
  engineFlags = FLAG_UCI;
  setPv({"d2d4"});
  EXPECT_NE(printed([] { printFailHighLineNormal(); }), "");
  engineFlags = FLAG_XBOARD;
  setPv({"g1f3"});
  EXPECT_EQ(printed([] { printFailHighLineNormal(); }), "");
  EXPECT_EQ(lastPrintedMove, coordinates("g1f3"));
  engineFlags = FLAG_XBOARD | FLAG_POST;
  setPv({"b1c3"});
  EXPECT_EQ(printed([] { printFailHighLineNormal(); }), " 4    26      0 12345   Nc3\n");
}

TEST_F(OutputLines, CurrentMoveLine) {
  rootState.rootMoveOrder[0] = coordinates("e2e4");
  rootState.rootMoveOrder[1] = coordinates("d2d4");
  rootState.rootMoveOrder[2] = coordinates("g1f3");
  rootState.rootMoveOrder[3] = 0;
  rootState.rootMoveCount = 20;
  rootState.rootLegalCount = 18;   // two moves of the list found illegal so far
  rootState.rootMoveNumber = 4;
  searchNodes = 999;
  const std::string line = "info currmove d2d4 currmovenumber 2 nodes 999\n";
  EXPECT_EQ(printed([] { printCurrMoveNormal(1001, 0); }), line);
  EXPECT_EQ(printed([] { printCurrMoveNormal(1000, 0); }), "");
  EXPECT_EQ(printed([] { printCurrMoveNormal(0, 1); }), line);
  engineFlags = FLAG_XBOARD | FLAG_POST;
  EXPECT_EQ(printed([] { printCurrMoveNormal(5000, 0); }), "");
}

TEST_F(OutputLines, DepthLine) {
  EXPECT_EQ(printed([] { printDepthLineNormal(6); }), "info depth 3 seldepth 3\n");
  EXPECT_EQ(printed([] { printDepthLineNormal(0); }), "");
  multiPV = 3;
  EXPECT_EQ(printed([] { printDepthLineNormal(8); }), "");
  EXPECT_EQ(printed([] { printDepthLineNormal(10); }), "info depth 5 seldepth 5\n");
  engineFlags = FLAG_XBOARD | FLAG_POST;
  EXPECT_EQ(printed([] { printDepthLineNormal(10); }), "");
}

TEST_F(OutputLines, Stat01NamesTheRootMoveBeingSearched) {
  engineFlags = FLAG_XBOARD | FLAG_POST;
  searchNodes = 1000;
  rootState.iterationDepth = 10;
  rootState.rootMoveCount = 20;
  rootState.rootMoveNumber = 3;
  // The search stands one ply below the root, inside the move d2d4.
  ASSERT_EQ(makeMove(rootBlock, listedMove(rootBlock, "d2d4"), -MATE_SCORE, MATE_SCORE), 1);
  rootBlock.nodeCount = 234;
  EXPECT_EQ(printed([] { printStat01Normal(); }), "stat01: 0 1234 5 17 20 d2d4\n");
  unmakeMove(rootBlock);
}

TEST_F(OutputLines, NodesPerSecondIsClampedAndFollowsTheTime) {
  setPv({"e2e4"});
  searchNodes = 10000000000000ULL;   // 10^16 per second at the 1 ms floor
  const std::string fast = printed([] { printPvLineNormal(2, 0); });
  EXPECT_NE(fast.find(" nps 2147483647 "), std::string::npos) << fast;

  searchNodes = 3000000;
  timeState.searchStartMs = readClockMs() - 3000;
  const std::string line = printed([] { printPvLineNormal(2, 0); });
  const size_t at = line.find(" time ");
  ASSERT_NE(at, std::string::npos) << line;
  long long ms = 0, nps = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + at, " time %lld nodes 3000000 nps %lld", &ms, &nps), 2) << line;
  EXPECT_GE(ms, 3000);
  EXPECT_EQ(nps, (long long)(3000000 / (double(ms) * 0.001)));
}

class MultiPv : public OutputLines {
 protected:
  void SetUp() override {
    OutputLines::SetUp();
    multiPV = 3;
    for (MultiPvLine& line : multiPvLines) line = {{0}, 0, -1, 0, 0, 0, 0};
  }
  // The first moves of the filled lines and their scores.
  static std::string lines(int filled) {
    std::string text;
    for (int i = 0; i < filled; i++)
      text += std::string(moveToText(rootBlock, multiPvLines[i].pv[0])) + "=" + std::to_string(multiPvLines[i].score) + " ";
    return text;
  }
};

TEST_F(MultiPv, LinesStaySortedAndAlphaIsTheWorstLine) {
  int filled = 0;
  const Move none[1] = {0};
  int alpha = -MATE_SCORE;
  for (auto [text, score] : {std::pair{"e2e4", 40}, {"d2d4", 25}, {"g1f3", 10}}) {
    insertMultiPvLine(coordinates(text), none, 0, score, 8, filled);
    alpha = multiPvAlpha(alpha, filled);
  }
  EXPECT_EQ(lines(3), "e2e4=40 d2d4=25 g1f3=10 ");
  EXPECT_EQ(alpha, 10);
  // A fourth move at 30 pushes the worst line out.
  insertMultiPvLine(coordinates("c2c4"), none, 0, 30, 8, filled);
  EXPECT_EQ(filled, 3);
  EXPECT_EQ(lines(3), "e2e4=40 c2c4=30 d2d4=25 ");
  EXPECT_EQ(multiPvAlpha(alpha, filled), 25);

  // Next iteration: d2d4 comes first, and its old line goes, not the worst.
  filled = 0;
  insertMultiPvLine(coordinates("d2d4"), none, 0, 50, 8, filled);
  EXPECT_EQ(lines(3), "d2d4=50 e2e4=40 c2c4=30 ");
  EXPECT_EQ(multiPvAlpha(-MATE_SCORE, filled), -MATE_SCORE);   // one line of three filled
}

TEST_F(MultiPv, LineHoldsTheMoveAndTheChildPvCutToHalfTheDepth) {
  int filled = 0;
  const Move child[3] = {coordinates("e7e5"), coordinates("g1f3"), coordinates("b8c6")};
  insertMultiPvLine(coordinates("e2e4"), child, 3, 40, 4, filled);
  EXPECT_EQ(multiPvLines[0].pv[0], coordinates("e2e4"));
  EXPECT_EQ(multiPvLines[0].pv[1], coordinates("e7e5"));
  EXPECT_EQ(multiPvLines[0].pv[2], 0u);
  EXPECT_EQ(multiPvLines[0].depth, 4);
  EXPECT_EQ(multiPvLines[0].seldepth, 10);
  EXPECT_EQ(multiPvLines[0].nodes, 12345u);
  EXPECT_EQ(multiPvLines[0].tbHits, 7u);
  EXPECT_EQ(multiPvLines[0].timeMs, 0u);
  insertMultiPvLine(coordinates("d2d4"), child, 3, 30, 0, filled);
  EXPECT_EQ(multiPvLines[1].pv[1], 0u);   // depth 0 keeps the move alone
}

TEST_F(MultiPv, WindowEdgeIsShownBeyondButNotAboveTheLineBefore) {
  int filled = 0;
  const Move none[1] = {0};
  searchNodes = 7;   // (500 / 20) x 8 / 8 = 25 beyond the edge
  insertMultiPvLine(coordinates("e2e4"), none, 0, 500, 8, filled);
  EXPECT_EQ(multiPvLines[0].score, 525);
  searchNodes = 3;   // 25 x 4 / 8 = 12
  insertMultiPvLine(coordinates("d2d4"), none, 0, -500, 8, filled);
  EXPECT_EQ(multiPvLines[1].score, -488);
  // 500 shown as 525 would pass the line before at 510: the average instead.
  multiPvLines[0].score = 510;
  filled = 1;
  searchNodes = 7;
  insertMultiPvLine(coordinates("g1f3"), none, 0, 500, 8, filled);
  EXPECT_EQ(lines(2), "e2e4=510 g1f3=505 ");
}

TEST_F(MultiPv, PrintsTheFilledLinesFromDepthTen) {
  int filled = 0;
  const Move child[1] = {coordinates("e7e5")};
  const Move none[1] = {0};
  searchNodes = 30000;
  EXPECT_EQ(printed([&] { insertMultiPvLine(coordinates("e2e4"), child, 1, 40, 8, filled); }), "");
  const std::string first =
      "info multipv 1 score cp 40 depth 5 seldepth 5 time 0 nodes 30000 nps 30000000 tbhits 7 pv e2e4 e7e5\n";
  filled = 0;   // the next iteration
  EXPECT_EQ(printed([&] { insertMultiPvLine(coordinates("e2e4"), child, 1, 40, 10, filled); }), first);
  // Two legal moves for three lines: the empty third line is not printed.
  EXPECT_EQ(printed([&] { insertMultiPvLine(coordinates("d2d4"), none, 0, -29995, 10, filled); }),
            first + "info multipv 2 score mate -3 depth 5 seldepth 5 time 0 nodes 30000 nps 30000000 tbhits 7 pv d2d4\n");
  multiPvLines[1].score = 29995;
  multiPvLines[1].timeMs = 1500;
  multiPvLines[1].nodes = 30000;
  EXPECT_EQ(printed([] { printMultiPvNormal(); }),
            first + "info multipv 2 score mate 3 depth 5 seldepth 5 time 1500 nodes 30000 nps 20000 tbhits 7 pv d2d4\n");
}

}  // namespace
