// Searches of both families shared with worker threads at split points, run
// in-process: the same mates as alone, legal moves, splits that really
// happen, and a clean end of every search (the thread sanitizer build runs
// these too).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
#include "search/decisive.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tests/engine_start.h"

namespace {

// Quiet middlegames, deep enough at depth 9 or 10 that nodes split.
const char* const MIDDLEGAMES[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 7 12",
};

// The search's clock stands still: no stop rule depends on the machine's speed.
uint32_t readTestClock() { return 1000; }

struct SearchResult {
  int score;
  Move move;
};

class SharedSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startEngineWithTable(8); }
  void SetUp() override {
    setSearchClock(readTestClock);
    timeState.pondering = 0;
    analyzing.store(0);
    handoverDepth = 0;
  }
  void TearDown() override {
    maxThreads = 1;
    setSearchClock(nullptr);
  }

  // An untimed search of fen to depth plies with the given number of threads,
  // from an empty table, so that nothing carries over from earlier searches.
  static SearchResult search(const char* fen, int depth, int threads) {
    prepareGame(fen, depth, threads);
    runSearchNormal();
    return {rootState.bestScore, rootBlock.pvLength[0] > 0 ? rootBlock.pv[0][0] : 0};
  }

  // The same with the decisive search, as the game loop switches to it.
  static SearchResult searchDecisive(const char* fen, int depth, int threads) {
    prepareGame(fen, depth, threads);
    gameState.decisiveMode = 1;
    runSearchDecisive();
    EXPECT_EQ(searching, 0) << fen;
    EXPECT_EQ(helpersLooking.load(), 0) << fen;
    return {scoreHistory[0], rootBlock.pvLength[0] > 0 ? rootBlock.pv[0][0] : 0};
  }

  static void prepareGame(const char* fen, int depth, int threads) {
    maxThreads = threads;
    startHelperThreads();
    EXPECT_EQ(searchThreadCount(), threads);
    engineFlags = FLAG_XBOARD;
    multiPV = 1;
    startNewGame(1);
    clearHashTables();
    EXPECT_EQ(setPositionFromFen(fen), 1) << fen;
    searchMovesText[0] = '\0';
    timeState.baseTime = timeState.moveTime = timeState.increment = timeState.movesPerControl = 0;
    timeState.maxDepth = depth;
  }

  // Is move one of the game position's legal moves?
  static bool isLegalAtRoot(Move move) {
    SearchBlock& b = rootBlock;
    b.ply = 0;
    generateMoveList(b, 0);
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
  const uint64_t splitsBefore = splitPointCount();
  for (const char* fen : MIDDLEGAMES) {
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

struct MateCase {
  const char* name;
  const char* fen;
  int depth;          // plies searched
  bool sameDistance;  // four threads must find exactly the distance one finds
};

// Won endgames and a decided middlegame: four threads, splitting on the way,
// find the same mate as one and play a legal move. Short mates, searched a
// few plies beyond their horizon, come out at the same distance. A long mate
// may come out longer (never shorter, never lost): the threads' move orders
// differ, and late-move reductions that one thread's order avoids can hide
// the shortest line from the shared search.
TEST_F(SharedSearch, DecisiveFindsTheSameMatesAsOneThread) {
  static const MateCase mates[] = {
      {"KQK mated in 2", "k7/8/2K5/8/8/8/8/3Q4 b - - 0 1", 12, true},
      {"KRK mate in 3", "8/8/8/8/3K4/8/7R/1k6 w - - 0 1", 14, true},
      {"middlegame mate in 3", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 14, true},
      {"KRK mate in 10", "8/8/2k5/4K3/8/8/8/7R w - - 0 1", 30, false},
  };
  const uint64_t splitsBefore = splitPointCount();
  for (const MateCase& c : mates) {
    SCOPED_TRACE(c.name);
    const SearchResult alone = searchDecisive(c.fen, c.depth, 1);
    const SearchResult shared = searchDecisive(c.fen, c.depth, 4);
    ASSERT_GT(std::abs(alone.score), MATE_BOUND);
    if (c.sameDistance) {
      EXPECT_EQ(shared.score, alone.score);
    } else {
      EXPECT_GT(shared.score, MATE_BOUND);
      EXPECT_LE(shared.score, alone.score);
    }
    EXPECT_TRUE(isLegalAtRoot(shared.move));
  }
  EXPECT_GT(splitPointCount(), splitsBefore);
}

// Decisive middlegame searches deep enough that their nodes split: each ends
// with a legal move and no mate score.
TEST_F(SharedSearch, DecisiveMiddlegameSearchesSplitAndPlayLegalMoves) {
  const uint64_t splitsBefore = splitPointCount();
  for (const char* fen : MIDDLEGAMES) {
    const SearchResult shared = searchDecisive(fen, 10, 4);
    EXPECT_TRUE(isLegalAtRoot(shared.move)) << fen;
    EXPECT_LT(shared.score, MATE_BOUND) << fen;
    EXPECT_GT(shared.score, -MATE_BOUND) << fen;
  }
  EXPECT_GT(splitPointCount(), splitsBefore);
}

// One thread never splits, and the thread count can change between searches.
TEST_F(SharedSearch, DecisiveThreadCountChangesBetweenSearches) {
  static const int threadCounts[] = {1, 4, 2, 1, 3};
  for (const int threads : threadCounts) {
    const uint64_t splitsBefore = splitPointCount();
    const SearchResult r = searchDecisive("r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11", 8, threads);
    EXPECT_TRUE(isLegalAtRoot(r.move)) << threads;
    if (threads == 1) {
      EXPECT_EQ(splitPointCount(), splitsBefore);
    }
  }
}

}  // namespace
