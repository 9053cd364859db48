#pragma once
// Shared by the tests of the quiescence and shallow nodes: a small
// transposition table, positions reached by moves so that the node has its
// static score, table look-ups, and a stop that arrives while a node's child
// is being searched.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

#include "board/makemove.h"
#include "frontend/settings.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tests/move_helpers.h"

using NodeSearch = std::function<int(SearchBlock&)>;

// Plays the moves (coordinate text) after the set-up with the full window,
// so the node's position carries its static score. The set-up starts the
// fifty-move count at fifty. makeLegalMove plays the last move when
// lastIllegal (a move that leaves its own king attacked).
inline SearchBlock& reach(const char* fen, std::initializer_list<const char*> moves, int fifty = 0,
                          bool lastIllegal = false) {
  SearchBlock& b = setUpFen(fen);
  b.fiftyCounter = fifty;
  size_t played = 0;
  for (const char* text : moves) {
    Move m = listedMove(b, text);
    EXPECT_NE(m, 0u) << text;
    const bool legalOnly = lastIllegal && ++played == moves.size();
    EXPECT_EQ(legalOnly ? makeLegalMove(b, m, -MATE_SCORE, MATE_SCORE) : makeMove(b, m, -MATE_SCORE, MATE_SCORE), 1)
        << text;
  }
  return b;
}

// The node's static score, as the move that led to it recorded it.
inline int& staticEvalOf(SearchBlock& b) { return b.gameHistory[b.gamePly - 1].evalAfter; }

inline bool findEntry(uint64_t key, TtWords& found) {
  TtEntry* bucket = ttBucket(key);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords words = readTtEntry(bucket[i]);
    if (ttMatches(words, key)) {
      found = words;
      return true;
    }
  }
  return false;
}

inline size_t filledEntries() {
  size_t filled = 0;
  for (uint32_t i = 0; i < transMask + TT_BUCKET_SIZE; i++) filled += readTtEntry(transTable[i]).word0 != 0;
  return filled;
}

// The table's form of a move: from | to << 6.
inline Move squaresOf(const char* text) { return Move(squareFromText(text)) | Move(squareFromText(text + 2)) << 6; }

// Moves the table's score window to the one that root scores around score give.
inline void setWindowAround(int score) {
  int32_t history[TT_SCORE_HISTORY];
  for (int32_t& s : history) s = score;
  updateTtWindow(history, 0);
}

// An 8 MB table for the suite; every test starts from an empty table, the
// window [-500, 500], the margins of a full board and no contempt.
class NodeSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    savedMask = transMask;
    transMask = hashMaskForMegabytes(8);
    initEngineTables();
    ASSERT_EQ(allocHashTables(), 1);
  }
  static void TearDownTestSuite() {
    freeHashTables();
    transMask = savedMask;
  }
  void SetUp() override {
    clearHashTables();
    clearGainTables();
    advanceTtAge();
    int32_t newGame[TT_SCORE_HISTORY] = {30000};
    updateTtWindow(newGame, 0);
    setPhaseMargins(MAX_PHASE, 0);
    setDrawScores(WHITE, 0);
    selDepth.store(0);
    timeState = TimeState{};   // untimed and not pondering: a poll never stops the node
    abortCode.store(ABORT_NONE);
    rootState.tbProbeLimit = -1;
    rootBlock.stopFlag.store(0);
    rootBlock.ownerThread = 0;
  }
  void TearDown() override { rootBlock.stopFlag.store(0); }
  static inline uint32_t savedMask;
};

struct StoppedSearch {
  bool reachedChild;   // the stop came while the child was searched
  int result;
};

// Runs search on the block on a thread of its own and stops it while the
// child reached by childMove (0: the null move), a quiescence node, is
// searched: the child's table entry is held locked, the stop flag set once
// the child has raised the selective depth (it does that just before its
// probe), and the entry released. The table keeps a lower bound of the
// child's position that settles nothing.
inline StoppedSearch searchStoppedInChild(SearchBlock& b, Move childMove, const NodeSearch& search) {
  EXPECT_EQ(childMove ? makeMove(b, childMove, -MATE_SCORE, MATE_SCORE) : makeNullMove(b), 1);
  const uint64_t childKey = b.hashKey;
  storeTtLowerNormal(b, 1, 0, ttStoreMin);
  unmakeMove(b);
  TtEntry* held = nullptr;
  TtWords words;
  for (int i = 0; i < TT_BUCKET_SIZE && !held; i++)
    if (lockTtEntryIfMatches(ttBucket(childKey)[i], childKey, words)) held = &ttBucket(childKey)[i];
  EXPECT_NE(held, nullptr);
  if (!held) return {false, -1};

  selDepth.store(0);
  const int childDepthMark = 2 * (b.ply + 1);
  std::atomic<bool> done{false};
  int result = -1;
  std::thread searcher([&] {
    result = search(b);
    done.store(true);
  });
  while (selDepth.load() < childDepthMark && !done.load()) {
  }
  const bool reachedChild = !done.load();
  b.stopFlag.store(1);
  unlockTtEntry(*held);
  searcher.join();
  b.stopFlag.store(0);
  return {reachedChild, result};
}

// A stop while the node's child is searched: the node returns 0 and stores
// nothing, so the table holds the child's entry alone.
inline void expectStopInChildLeavesNoEntry(SearchBlock& b, Move childMove, const NodeSearch& search,
                                           const char* name) {
  const StoppedSearch stopped = searchStoppedInChild(b, childMove, search);
  EXPECT_TRUE(stopped.reachedChild) << name;
  EXPECT_EQ(stopped.result, 0) << name;
  TtWords entry{};
  EXPECT_FALSE(findEntry(b.hashKey, entry)) << name;
  EXPECT_EQ(filledEntries(), 1u) << name;
  clearHashTables();
}
