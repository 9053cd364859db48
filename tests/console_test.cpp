// The console commands "board" and "chk", run in-process on the game
// position, and the benchmark's summary lines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "frontend/console.h"
#include "frontend/deferred.h"
#include "frontend/dispatch.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/quiet_search.h"

namespace {

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r5k1/p4n1p/6p1/3Pp3/2p1P3/1r6/2B3PP/R4R1K b - - 0 1",
    "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
    "8/8/4k3/8/2Q5/8/5K2/8 b - - 12 60",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
};

// The board as "board" prints it, read from the FEN's placement field alone.
std::string boardOf(const std::string& fen) {
  std::string board;
  int file = 0;
  for (char c : fen.substr(0, fen.find(' '))) {
    if (c == '/') continue;
    const int squares = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 1;
    for (int i = 0; i < squares; i++) {
      board += std::isdigit(static_cast<unsigned char>(c)) ? '.' : c;
      board += ++file % 8 ? ' ' : '\n';
    }
  }
  return board;
}

// A small table and a new game; every test leaves no search running.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    freeAll();
    setDefaultSettings();
    transMask = hashMaskForMegabytes(8);
    ASSERT_EQ(initApp(), 1);
    engineFlags = FLAG_XBOARD;   // no thinking lines
    searching = 0;               // "board" would wait for a search
    timeState.pondering = 0;     // a ponder search or an analysis would wait for input at its end
    analyzing = 0;
  }
  void TearDown() override {
    searching = 0;
    freeAll();
    setDefaultSettings();
  }

  static std::string dispatchAndCapture(const std::string& line) {
    char text[256];
    std::strncpy(text, line.c_str(), sizeof text - 1);
    text[sizeof text - 1] = '\0';
    testing::internal::CaptureStdout();
    dispatchCommand(text);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(Console, BoardPrintsThePositionTheFenDescribes) {
  for (const char* fen : POSITIONS) {
    ASSERT_EQ(setPositionFromFen(fen), 1) << fen;
    EXPECT_EQ(dispatchAndCapture("board"), boardOf(fen)) << fen;
  }
}

// "chk e..." shows the static evaluation the search starts from.
TEST_F(Console, ChkShowsTheEvaluationTheSearchStartsFrom) {
  for (const char* fen : POSITIONS) {
    startNewGame(1);
    ASSERT_EQ(setPositionFromFen(fen), 1) << fen;
    const std::string shown = dispatchAndCapture("chk eval");
    searchQuietly(1);
    EXPECT_EQ(shown, "Eval: " + std::to_string(rootState.rootEval) + "\n") << fen;
  }
}

TEST_F(Console, ChkNeedsASecondWordBeginningWithE) {
  ASSERT_EQ(setPositionFromFen(POSITIONS[2]), 1);
  const std::string evaluation = dispatchAndCapture("chk e");
  ASSERT_EQ(evaluation.rfind("Eval: ", 0), 0u);
  const struct {
    const char* line;
    std::string output;
  } cases[] = {
      {"chk", ""},
      {"chk   ", ""},
      {"chk x", ""},
      {"chk E", ""},               // only the first word is lower-cased
      {"chk \te", ""},             // a tab belongs to the word
      {"CHK   e", evaluation},     // blanks before the word are skipped
      {"chk everything else", evaluation},
      {"chk ei", "Eval: 0\n"},     // reserved: always 0
  };
  for (const auto& c : cases) EXPECT_EQ(dispatchAndCapture(c.line), c.output) << c.line;
}

// During a search "chk" says nothing, and "board" waits for the search to end:
// the game position then is the one the search started from.
TEST_F(Console, DuringASearchChkIsSilentAndBoardWaits) {
  ASSERT_EQ(setPositionFromFen(POSITIONS[1]), 1);
  searching = 1;
  EXPECT_EQ(dispatchAndCapture("chk e"), "");
  EXPECT_EQ(dispatchAndCapture("board"), "");
  EXPECT_EQ(deferredLineCount(), 1);
  searching = 0;
  testing::internal::CaptureStdout();
  runDeferredLines();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), boardOf(POSITIONS[1]));
  EXPECT_EQ(deferredLineCount(), 0);
}

// The summary sets this machine's nodes per millisecond against the reference
// machine's; a benchmark that took no measurable time still gives numbers.
TEST(BenchmarkSummary, ComparesWithTheReferenceMachine) {
  const struct {
    uint64_t nodes, milliseconds;
    const char* thisMachine;
    const char* speedIndex;
  } cases[] = {
      {40045372, 96134, "416.558", "1.000"},
      {8331160, 2000, "4165.580", "10.000"},
      {1000, 0, "1000.000", "2.401"},
      {0, 0, "0.000", "0.000"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    printBenchmarkSummary(c.nodes, c.milliseconds);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("\nAvg KNPS on P4 1.7GHz is 416.558  ,  Avg KNPS for this machine is ") + c.thisMachine +
                  "\n\n*** Speed Index is " + c.speedIndex + " ***\n")
        << c.nodes << " nodes in " << c.milliseconds << " ms";
  }
}

}  // namespace
