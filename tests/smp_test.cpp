// Searches shared with worker threads at split points, run in-process: the
// same mates as alone, legal moves, splits that really happen, and a clean
// end of every search (the thread sanitizer build runs these too).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetext.h"
#include "frontend/game.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/timecontrol.h"
#include "search/tt.h"

namespace {

// The search's clock stands still: no stop rule depends on the machine's speed.
uint32_t readTestClock() { return 1000; }

struct SearchResult {
  int score;
  Move move;
};

class SharedSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    transMask = hashMaskForMegabytes(8);
    if (!engineTablesExist()) {
      ASSERT_EQ(initApp(), 1);
    }
  }
  void SetUp() override {
    setSearchClock(readTestClock);
    timeState.pondering = 0;
    analyzing.store(0);
  }
  void TearDown() override {
    maxThreads = 1;
    setSearchClock(nullptr);
  }

  // An untimed search of fen to depth plies with the given number of threads,
  // from an empty table, so that nothing carries over from earlier searches.
  static SearchResult search(const char* fen, int depth, int threads) {
    maxThreads = threads;
    startHelperThreads();
    EXPECT_EQ(searchThreadCount(), threads);
    engineFlags = FLAG_XBOARD;
    multiPV = 1;
    startNewGame(1);
    clearHashTables();
    EXPECT_EQ(setPositionFromFen(fen), 1) << fen;
    searchMovesText[0] = '\0';
    timeState.baseTime = timeState.moveTime = 0;
    timeState.maxDepth = depth;
    runSearchNormal();
    return {rootState.bestScore, rootBlock.pvLength[0] > 0 ? rootBlock.pv[0][0] : 0};
  }

  // Is move one of the game position's legal moves?
  static bool isLegalAtRoot(Move move) {
    SearchBlock& b = rootBlock;
    b.ply = 0;
    generateMoveList(b);
    for (uint32_t i = b.listStart[0]; i < b.listStart[1]; i++) {
      if (b.moveStack[i].move != move) continue;
      if (!makeMove(b, move, -MATE_SCORE, MATE_SCORE)) return false;
      unmakeMove(b);
      return true;
    }
    return false;
  }
};

// Mates of one, two and three moves: four threads find the same distance as one.
TEST_F(SharedSearch, FindsTheSameMatesAsOneThread) {
  static const char* const mates[] = {
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
      "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
      "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1",
  };
  for (const char* fen : mates) {
    const SearchResult alone = search(fen, 14, 1);
    const uint64_t splitsBefore = splitPointCount();
    const SearchResult shared = search(fen, 14, 4);
    EXPECT_GT(alone.score, MATE_BOUND) << fen;
    EXPECT_EQ(shared.score, alone.score) << fen;
    EXPECT_TRUE(isLegalAtRoot(shared.move)) << fen;
    EXPECT_GE(splitPointCount(), splitsBefore) << fen;
  }
}

// Middlegame searches deep enough that nodes split: every one ends with a
// legal move and a score that is no mate, and the splits are counted.
TEST_F(SharedSearch, MiddlegameSearchesSplitAndPlayLegalMoves) {
  static const char* const positions[] = {
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
      "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11",
      "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 7 12",
  };
  const uint64_t splitsBefore = splitPointCount();
  for (const char* fen : positions) {
    const SearchResult shared = search(fen, 9, 4);
    EXPECT_TRUE(isLegalAtRoot(shared.move)) << fen;
    EXPECT_LT(shared.score, MATE_BOUND) << fen;
    EXPECT_GT(shared.score, -MATE_BOUND) << fen;
  }
  EXPECT_GT(splitPointCount(), splitsBefore);
}

// One thread never splits: no worker ever looks for work.
TEST_F(SharedSearch, OneThreadNeverSplits) {
  const uint64_t splitsBefore = splitPointCount();
  const SearchResult alone = search("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8", 9, 1);
  EXPECT_TRUE(isLegalAtRoot(alone.move));
  EXPECT_EQ(splitPointCount(), splitsBefore);
}

// Searches with threads raised and lowered between them all end with a
// legal move, and leave no thread looking for work.
TEST_F(SharedSearch, EverySearchEndsWithNoWorkerLooking) {
  static const int threadCounts[] = {2, 4, 3, 1, 4, 2};
  for (const int threads : threadCounts) {
    const SearchResult r = search("r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11", 8, threads);
    EXPECT_TRUE(isLegalAtRoot(r.move)) << threads;
    EXPECT_EQ(helpersLooking.load(), 0) << threads;
  }
}

}  // namespace
