// PV nodes of the normal search: draws with contempt, the table rules of a PV
// node, the single-evasion extension, the stores of exact results and fail
// lows, the stop flag, and whole searches of mates, a stalemate and a
// zugzwang through searchPvNormal.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "board/movetext.h"
#include "frontend/settings.h"
#include "search/nodes.h"
#include "search/search.h"
#include "search/tt.h"
#include "tests/move_helpers.h"
#include "tests/node_search_helpers.h"

namespace {

using PvNodes = NodeSearchTest;

constexpr int ROOT_CHILD = 1;   // pvFlags of a child of the root

// The deepest entry of key's bucket that matches key, -1 when none.
int deepestEntry(uint64_t key, TtWords* found = nullptr) {
  int deepest = -1;
  TtEntry* bucket = ttBucket(key);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    const TtWords w = readTtEntry(bucket[i]);
    if (ttMatches(w, key) && ttEntryDepth(w.word0) > deepest) {
      deepest = ttEntryDepth(w.word0);
      if (found) *found = w;
    }
  }
  return deepest;
}

// The node's principal variation as coordinate moves, "a1a7 h8g8 b1b8".
std::string pvText(const SearchBlock& b) {
  std::string text;
  for (int i = b.ply; i < b.pvLength[b.ply]; i++) {
    if (!text.empty()) text += ' ';
    text += moveToText(b, b.pv[b.ply][i]);
  }
  return text;
}

// --- Draws. ---

// The knights went out and back: each node repeats the position four plies before it.
TEST_F(PvNodes, RepetitionScoresTheContemptOfTheSideToMove) {
  struct Case {
    std::initializer_list<const char*> moves;
    int expected;   // with contempt 40: -40 for the root's side, 40 for its opponent
  };
  const Case cases[] = {
      {{"g1f3", "b8c6", "f3g1", "c6b8"}, -40},
      {{"g1f3", "b8c6", "f3g1", "c6b8", "g1f3"}, 40},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", c.moves, true, 40);
    EXPECT_EQ(searchPvNormal(b, -100, 100, 12, 0, 0), c.expected);
    EXPECT_EQ(searchPvScoutNormal(b, 1, 12, 0, 0), c.expected);
    EXPECT_EQ(filledEntries(), 0u);
  }
}

TEST_F(PvNodes, FiftyMoveRuleYieldsToAMateOnTheHundredthPly) {
  struct Case {
    int fiftyCounter;
    int expected;
  };
  for (Case c : {Case{100, -MATE_SCORE}, Case{101, -25}}) {
    SearchBlock& b = reachPosition("7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", {"d1d8"}, false, 25);   // back-rank mate
    b.fiftyCounter = c.fiftyCounter;
    EXPECT_EQ(searchPvNormal(b, -100, 100, 8, 0, ROOT_CHILD), c.expected) << c.fiftyCounter;
    EXPECT_EQ(searchPvScoutNormal(b, 1, 8, 0, 0), c.expected) << c.fiftyCounter;
  }
}

// A node at the last ply of the rows returns at once, with the draw score.
TEST_F(PvNodes, NodeAtTheLastPlyScoresADraw) {
  SearchBlock& b = reachPosition("6k1/6pp/8/8/8/8/8/3R2K1 b - - 0 1", {"g8h8"}, false, 35);
  b.ply = MAX_PLY;
  selDepth.store(2 * MAX_PLY);
  EXPECT_EQ(searchPvNormal(b, -MATE_SCORE, MATE_SCORE, 12, 0, 0), -35);
  EXPECT_EQ(searchPvScoutNormal(b, 100, 12, 0, 0), -35);
  EXPECT_EQ(b.nodeCount, 2u);
  EXPECT_EQ(filledEntries(), 0u);
  selDepth.store(0);
}

// --- Whole searches. ---

TEST_F(PvNodes, FindsMatesWithTheirDistanceAndVariation) {
  struct Case {
    const char* fen;
    const char* lastMove;
    int depth;
    int score;
    const char* pv;
  };
  const Case cases[] = {
      {"6k1/6pp/8/8/8/8/8/3R2K1 b - - 0 1", "g8h8", 4, MATE_SCORE - 1, "d1d8"},
      {"6k1/8/8/8/8/8/8/RR4K1 b - - 0 1", "g8h8", 8, MATE_SCORE - 3, nullptr},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition(c.fen, {c.lastMove});
    EXPECT_EQ(searchPvNormal(b, -MATE_SCORE, MATE_SCORE, c.depth, -staticEvalOf(b), ROOT_CHILD), c.score) << c.fen;
    if (c.pv) {
      EXPECT_EQ(pvText(b), c.pv) << c.fen;
    } else {
      EXPECT_EQ(b.pvLength[0], 3) << pvText(b);
    }
    // A mate lies beyond the table's window: kept as a PV-grade lower bound at its top edge.
    TtWords w{};
    ASSERT_GE(deepestEntry(b.hashKey, &w), c.depth) << c.fen;
    EXPECT_EQ(w.word0 & TT_EXACT, TT_LOWER_BOUND);
    EXPECT_EQ(ttEntryScore(w.word0), ttWindowHigh);
    EXPECT_NE(w.word1 & TT_PV_GRADE, 0u);
    EXPECT_EQ(ttEntryMove(w.word0), b.pv[0][0] & 0xfff);
  }
}

TEST_F(PvNodes, MatedAndStalematedSidesScoreAtOnce) {
  struct Case {
    const char* fen;
    const char* lastMove;
    int expected;   // the stalemate scores the root's contempt of 30
  };
  const Case cases[] = {
      {"7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", "d1d8", -MATE_SCORE},
      {"7k/8/7K/8/8/8/8/6Q1 w - - 0 1", "g1g6", -30},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition(c.fen, {c.lastMove}, false, 30);
    EXPECT_EQ(searchPvNormal(b, -MATE_SCORE, MATE_SCORE, 8, 0, ROOT_CHILD), c.expected) << c.fen;
    EXPECT_EQ(b.pvLength[0], 0);
  }
}

// Trebuchet: whoever moves must leave its own pawn to the enemy king. No node
// may pass the move here: a side with only king and pawns never tries a null move.
TEST_F(PvNodes, ZugzwangCostsTheSideToMoveItsPawn) {
  struct Case {
    const char* fen;
    const char* lastMove;
  };
  const Case cases[] = {
      {"8/8/8/4pK2/4P3/3k4/8/8 b - - 0 1", "d3d4"},
      {"8/8/8/4p1K1/3kP3/8/8/8 w - - 0 1", "g5f5"},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition(c.fen, {c.lastMove});
    const int score = searchPvNormal(b, -MATE_SCORE, MATE_SCORE, 12, -staticEvalOf(b), ROOT_CHILD);
    EXPECT_LT(score, -100) << c.fen << ": " << pvText(b);
  }
}

// --- The table. ---

// Only exact entries end a PV node; near the horizon bounds do too, and an
// upper bound inside the window lowers its beta.
TEST_F(PvNodes, StoredEntriesEndPvNodesByDepth) {
  struct Case {
    const char* what;
    uint32_t bound;
    int stored;
    int depth;
    bool ends;
  };
  const Case cases[] = {
      {"exact entry", TT_EXACT, 77, 8, true},
      {"lower bound at beta, deep node", TT_LOWER_BOUND, 300, 8, false},
      {"lower bound at beta, near the horizon", TT_LOWER_BOUND, 300, 4, true},
      {"upper bound at alpha, deep node", TT_UPPER_BOUND, -300, 8, false},
      {"upper bound at alpha, near the horizon", TT_UPPER_BOUND, -300, 4, true},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 1", {"b8c6"});
    const Move move = listedMove(b, "f1b5");
    evaluate(b, -MATE_SCORE, MATE_SCORE);
    if (c.bound == TT_EXACT) storeTtExactNormal(b, 40, move, ttScoreBias + c.stored);
    else if (c.bound == TT_LOWER_BOUND) storeTtLowerPvNormal(b, 40, move, ttScoreBias + c.stored);
    else storeTtUpperNormal(b, 40, move, ttScoreBias + c.stored);
    const int score = searchPvNormal(b, -100, 100, c.depth, 0, 0);
    if (c.ends) {
      EXPECT_EQ(score, c.stored) << c.what;
      EXPECT_EQ(b.nodeCount, 1u) << c.what;
    } else {
      EXPECT_GT(b.nodeCount, 1u) << c.what;
    }
  }
}

// The bound type of the entry a search of depth stored for key.
uint32_t storedBound(uint64_t key, int depth) {
  TtEntry* bucket = ttBucket(key);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    const TtWords w = readTtEntry(bucket[i]);
    if (ttMatches(w, key) && ttEntryDepth(w.word0) == depth) return w.word0 & TT_EXACT;
  }
  return 0;
}

TEST_F(PvNodes, UpperBoundInsideTheWindowNarrowsBetaNearTheHorizon) {
  const char* fen = "rnbqkbnr/ppp2ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  const int depth = 4;
  SearchBlock& b = reachPosition(fen, {"g8f6"});
  const int exact = searchPvNormal(b, -400, 400, depth, 0, 0);
  ASSERT_EQ(storedBound(b.hashKey, depth), TT_EXACT);

  // An upper bound below that score, inside the window: the node now fails
  // high against it instead of finding the exact score.
  SearchBlock& again = reachPosition(fen, {"g8f6"});
  storeTtUpperNormal(again, 40, 0, ttScoreBias + exact - 30);
  EXPECT_GE(searchPvNormal(again, -400, 400, depth, 0, 0), exact - 30);
  EXPECT_EQ(storedBound(again.hashKey, depth), TT_LOWER_BOUND);
}

TEST_F(PvNodes, FailLowStoresAPvGradeUpperBoundWithoutMove) {
  // White's king alone against king and queen.
  SearchBlock& b = reachPosition("4k3/q7/8/8/8/8/8/4K3 b - - 0 1", {"a7a8"});
  EXPECT_LT(searchPvNormal(b, -100, 100, 4, 0, 0), -100);
  TtWords w{};
  ASSERT_EQ(deepestEntry(b.hashKey, &w), 4);
  EXPECT_EQ(w.word0 & TT_EXACT, TT_UPPER_BOUND);
  EXPECT_EQ(ttEntryMove(w.word0), 0u);
  EXPECT_EQ(ttEntryScore(w.word0), ttWindowLow);
  EXPECT_NE(w.word1 & TT_PV_GRADE, 0u);
}

// --- Extensions. ---

// In check with one evasion, the node searches it two half plies deeper:
// the position after it is stored at the node's own depth.
TEST_F(PvNodes, SingleEvasionIsSearchedAtTheNodesDepth) {
  SearchBlock& b = reachPosition("r6k/8/8/8/8/8/6P1/7K b - - 0 1", {"a8a1"});
  ASSERT_TRUE(isInCheck(b));
  const int depth = 6;
  searchPvNormal(b, -MATE_SCORE, MATE_SCORE, depth, 0, ROOT_CHILD);
  const Move evasion = listedMove(b, "h1h2");
  ASSERT_EQ(makeMove(b, evasion, -MATE_SCORE, MATE_SCORE), 1);
  EXPECT_EQ(deepestEntry(b.hashKey), depth);
  unmakeMove(b);
}

// --- Stop. ---

TEST_F(PvNodes, StoppedBlockReturnsZeroAndStoresNothing) {
  SearchBlock& b = reachPosition("6k1/6pp/8/8/8/8/8/3R2K1 b - - 0 1", {"g8h8"}, false, 50);
  b.stopFlag.store(1);
  EXPECT_EQ(searchPvNormal(b, -MATE_SCORE, MATE_SCORE, 8, 0, ROOT_CHILD), 0);
  EXPECT_EQ(searchPvScoutNormal(b, 100, 8, 0, 0), 0);
  EXPECT_EQ(b.nodeCount, 0u);
  EXPECT_EQ(filledEntries(), 0u);
}

// A stop that arrives in the middle of a search (here at the main thread's
// first poll, after stopAt nodes): every node returns 0 at once, so no node
// is counted after it, every move is taken back, and no node stores what it
// had not finished. With a hash move the node searches its first move at
// once, and without one a zero-window node far above beta tries the null
// move first; either way its first nodes form one line, none of them
// finished when the stop comes early, and the table keeps only what it held
// before.
TEST_F(PvNodes, StopDuringTheSearchUnwindsWithoutStoring) {
  enum Kind { PV, ZERO_WINDOW, NULL_MOVE };
  const char* names[] = {"PV", "zero window", "null move"};
  const char* fen = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 1";
  for (uint32_t stopAt : {2u, 4u, 128u}) {   // 128: well inside the tree in every build
    for (Kind kind : {PV, ZERO_WINDOW, NULL_MOVE}) {
      if (kind == NULL_MOVE && stopAt > 4) continue;   // its search is over sooner
      SearchBlock& b = reachPosition(fen, {"b8c6"});
      const PositionFields before = positionFields(b);
      const int depth = 14;
      if (kind != NULL_MOVE) {
        const Move hashMove = listedMove(b, "f1b5");
        evaluate(b, -MATE_SCORE, MATE_SCORE);
        storeTtLowerNormal(b, depth + 4, hashMove, ttScoreBias - 400);   // gives the hash move, settles nothing
      }
      const size_t entriesBefore = filledEntries();
      timeState.pollNodeMask = stopAt - 1;
      abortCode.store(ABORT_STOP);
      int score = 0;
      if (kind == PV) score = searchPvNormal(b, -MATE_SCORE, MATE_SCORE, depth, 0, ROOT_CHILD);
      if (kind == ZERO_WINDOW) score = searchZeroWindowNormal(b, staticEvalOf(b) + 20, depth, 0, NODE_CUT, 2);
      if (kind == NULL_MOVE) score = searchZeroWindowNormal(b, std::min(staticEvalOf(b), 0) - 50, depth, 0, NODE_ALLOW_NULL, 2);
      abortCode.store(ABORT_NONE);
      EXPECT_EQ(score, 0) << names[kind] << ' ' << stopAt;
      EXPECT_EQ(b.nodeCount, stopAt) << names[kind];
      EXPECT_TRUE(positionFields(b) == before) << names[kind] << ' ' << stopAt;
      // The null move's first test is a quiescence search, whose leaves may
      // be finished by the fourth node.
      const bool oneLine = stopAt == 2 || (stopAt == 4 && kind != NULL_MOVE);
      if (oneLine) {
        EXPECT_EQ(filledEntries(), entriesBefore) << names[kind] << ' ' << stopAt;
      }
    }
  }
}

}  // namespace
