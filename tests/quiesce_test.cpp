// Quiescence searches of the normal search: entry exits, stand pat, the delta
// classes and the bound raised by each capture, capture and evasion order,
// the king-capture refutation of illegal moves, the table stores around the
// score window, and stops.
#include <initializer_list>

#include "search/nodes.h"
#include "tests/quiesce_fixture.h"

namespace {

// The static score after one more move, made with the full window; the
// position is left as it was.
int evalAfterMove(SearchBlock& b, const char* text) {
  Move m = listedMove(b, text);
  EXPECT_EQ(makeMove(b, m, -MATE_SCORE, MATE_SCORE), 1) << text;
  int eval = staticEvalOf(b);
  unmakeMove(b);
  return eval;
}

// White queen takes an undefended rook; afterwards black has nothing to take
// (the pawn on f7 keeps the queen from checking).
const char* QUEEN_TAKES_ROOK = "7k/5p2/8/3r4/8/8/8/3Q2K1 b - - 0 1";   // then h8g8
// The same with a queen and more behind: the capture leaves white well below 0.
const char* LOOSE_ROOK_BEHIND = "1n5k/q4ppp/r7/3r4/8/8/5PPP/3Q2K1 b - - 0 1";   // then h8g8
// The rook on f2 is pinned by the bishop: its capture of the knight is
// refused by make-move; the knight takes the pawn on e4.
const char* PINNED_ROOK_CAPTURE = "6k1/8/8/8/4p2b/2N5/1n3R2/4K3 b - - 0 1";   // then g8h8
// White knights on b4 and f4 can both take the rook on d5.
const char* TWO_KNIGHTS_TAKE_ROOK = "6k1/p7/8/3r4/1N3N2/8/7P/6K1 b - - 0 1";   // then g8h8

class Quiescence : public NodeSearchTest {};

// --- Entry: ply limit, repetition, stop. ---

struct NodeCase {
  const char* name;
  const char* fen;
  std::initializer_list<const char*> moves;   // the last one reaches the node
  NodeSearch search;
};

// Each variant on a position of its kind: not in check (white to move after
// h8g8), in check (black to move after the rook check).
const NodeCase ENTRY_CASES[] = {
    {"quiescePvNormal", QUEEN_TAKES_ROOK, {"h8g8"}, [](SearchBlock& b) { return quiescePvNormal(b, -100, 100, 4); }},
    {"quiescePvInCheckNormal", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"},
     [](SearchBlock& b) { return quiescePvInCheckNormal(b, -100, 100, 4); }},
    {"quiesceZeroWindowNormal", QUEEN_TAKES_ROOK, {"h8g8"}, [](SearchBlock& b) { return quiesceZeroWindowNormal(b, 100, 4); }},
    {"quiesceZeroWindowInCheckNormal", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"},
     [](SearchBlock& b) { return quiesceZeroWindowInCheckNormal(b, 100, 4, 0); }},
};

TEST_F(Quiescence, PlyLimitEndsTheNodeWhateverTheSelectiveDepth) {
  for (const NodeCase& c : ENTRY_CASES) {
    for (int startDepth : {0, 124, 200}) {
      SearchBlock& b = reach(c.fen, c.moves);
      b.ply = MAX_PLY;
      selDepth.store(startDepth);
      EXPECT_EQ(c.search(b), 0) << c.name << " selDepth " << startDepth;
      EXPECT_EQ(selDepth.load(), std::max(startDepth, 2 * MAX_PLY)) << c.name;
      EXPECT_EQ(filledEntries(), 0u) << c.name;
      b.ply = 1;
    }
  }
}

TEST_F(Quiescence, RepeatedPositionScoresZeroWithoutContempt) {
  setDrawScores(WHITE, 50);
  struct Repetition {
    const char* fen;
    std::initializer_list<const char*> moves;
    NodeSearch search;
  };
  // White to move in a position seen four plies earlier; black in check in one.
  const Repetition cases[] = {
      {"6k1/8/8/8/8/8/8/4K1N1 w - - 0 1", {"g1f3", "g8h8", "f3g1", "h8g8"},
       [](SearchBlock& b) { return quiescePvNormal(b, -1000, 1000, 4); }},
      {"6k1/8/8/8/8/8/8/4K1N1 w - - 0 1", {"g1f3", "g8h8", "f3g1", "h8g8"},
       [](SearchBlock& b) { return quiesceZeroWindowNormal(b, -1000, 4); }},
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8", "e8e7", "a8a1", "e7e8", "a1a8"},
       [](SearchBlock& b) { return quiescePvInCheckNormal(b, -1000, 1000, 4); }},
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8", "e8e7", "a8a1", "e7e8", "a1a8"},
       [](SearchBlock& b) { return quiesceZeroWindowInCheckNormal(b, -1000, 4, 0); }},
  };
  for (const Repetition& c : cases) {
    SearchBlock& b = reach(c.fen, c.moves);
    ASSERT_EQ(countRepetitions(b), 1);
    uint64_t nodes = b.nodeCount;
    EXPECT_EQ(c.search(b), 0);
    EXPECT_EQ(b.nodeCount, nodes);
    EXPECT_EQ(filledEntries(), 0u);
  }
}

TEST_F(Quiescence, StoppedNodeReturnsZeroAndStoresNothing) {
  for (const NodeCase& c : ENTRY_CASES) {
    SearchBlock& b = reach(c.fen, c.moves);
    b.stopFlag.store(1);
    EXPECT_EQ(c.search(b), 0) << c.name;
    EXPECT_EQ(filledEntries(), 0u) << c.name;
    b.stopFlag.store(0);
  }
}

// A stop that arrives while the node's only child is being searched: the
// child is held at its table probe by an entry lock until the flag is set.
// The node must return 0 and store nothing, whatever the child returned.
TEST_F(Quiescence, StopDuringChildSearchLeavesNoEntry) {
#ifdef VESK_HANDHELD
  GTEST_SKIP() << "the handheld build searches on one thread and takes no entry locks to hold the child with";
#endif
  struct MidStop {
    const char* name;
    const char* fen;
    std::initializer_list<const char*> moves;
    const char* child;   // the one move the node searches
    NodeSearch search;
  };
  // Beta lies below 0, so a stopped child's 0 would pass for a fail high.
  const MidStop cases[] = {
      {"quiescePvNormal", LOOSE_ROOK_BEHIND, {"h8g8"}, "d1d5",
       [](SearchBlock& b) { return quiescePvNormal(b, -MATE_SCORE, staticEvalOf(b) + tempoMargin + 10, 0); }},
      {"quiesceZeroWindowNormal", LOOSE_ROOK_BEHIND, {"h8g8"}, "d1d5",
       [](SearchBlock& b) { return quiesceZeroWindowNormal(b, staticEvalOf(b) + tempoMargin + 10, 0); }},
      // The knight's check leaves one evasion, Kg8.
      {"quiescePvInCheckNormal", "7k/6pp/8/4N3/8/8/8/6K1 w - - 0 1", {"e5f7"}, "h8g8",
       [](SearchBlock& b) { return quiescePvInCheckNormal(b, -MATE_SCORE, -200, 0); }},
      {"quiesceZeroWindowInCheckNormal", "7k/6pp/8/4N3/8/8/8/6K1 w - - 0 1", {"e5f7"}, "h8g8",
       [](SearchBlock& b) { return quiesceZeroWindowInCheckNormal(b, -200, 0, 0); }},
  };
  for (const MidStop& c : cases) {
    SearchBlock& b = reach(c.fen, c.moves);
    expectStopInChildLeavesNoEntry(b, listedMove(b, c.child), c.search, c.name);
  }
}

// --- Stand pat, delta classes and the bound of each capture. ---

TEST_F(Quiescence, StandPatAtBetaReturnsWithoutStore) {
  SearchBlock& b = reach(QUEEN_TAKES_ROOK, {"h8g8"});
  const int standPat = staticEvalOf(b) + tempoMargin;
  EXPECT_EQ(quiescePvNormal(b, standPat - 50, standPat, 4), standPat);
  EXPECT_EQ(quiesceZeroWindowNormal(b, standPat, 4), standPat);
  EXPECT_EQ(filledEntries(), 0u);
}

TEST_F(Quiescence, CaptureResolvesToTheChildsStandPat) {
  // Inside and above the table's window: an exact entry, or a PV-grade lower
  // bound at the window's top edge.
  for (int centre : {600, 0}) {
    SearchBlock& b = reach(QUEEN_TAKES_ROOK, {"h8g8"});
    setWindowAround(centre);
    const int standPat = staticEvalOf(b) + tempoMargin;
    const int expected = std::max(standPat + 2, -(evalAfterMove(b, "d1d5") + tempoMargin));
    ASSERT_GT(expected, 500);
    EXPECT_EQ(quiescePvNormal(b, -MATE_SCORE, MATE_SCORE, 0), expected);
    TtWords entry{};
    ASSERT_TRUE(findEntry(b.hashKey, entry));
    EXPECT_EQ(ttEntryMove(entry.word0), squaresOf("d1d5"));
    EXPECT_EQ(ttEntryDepth(entry.word0), 1);
    EXPECT_TRUE(entry.word1 & TT_PV_GRADE);
    if (expected > ttWindowHigh) {
      EXPECT_EQ(entry.word0 & TT_EXACT, TT_LOWER_BOUND);
      EXPECT_EQ(ttEntryScore(entry.word0), ttWindowHigh);
    } else {
      EXPECT_EQ(entry.word0 & TT_EXACT, TT_EXACT);
      EXPECT_EQ(ttEntryScore(entry.word0), expected);
    }
    clearHashTables();
  }
}

TEST_F(Quiescence, EachSafeCaptureRaisesTheBoundByTwo) {
  // The pinned rook's capture counts although make-move refuses it; the
  // knight's capture then lifts the bound to beta and is not searched.
  SearchBlock& b = reach(PINNED_ROOK_CAPTURE, {"g8h8"});
  const int standPat = staticEvalOf(b) + tempoMargin;
  const uint64_t nodes = b.nodeCount;
  EXPECT_EQ(quiesceZeroWindowNormal(b, standPat + 3, 0), standPat + 4);
  EXPECT_EQ(b.nodeCount, nodes + 1);
  EXPECT_EQ(quiescePvNormal(b, standPat - 1, standPat + 3, 0), standPat + 4);
  EXPECT_EQ(filledEntries(), 0u);
}

TEST_F(Quiescence, DeltaClassesDropVictimsFarBelowTheWindow) {
  SearchBlock& b = reach(QUEEN_TAKES_ROOK, {"h8g8"});
  const int standPat = staticEvalOf(b) + tempoMargin;
  // Just below the rook's margin the rook is a target and its capture is searched.
  uint64_t nodes = b.nodeCount;
  quiescePvNormal(b, standPat + deltaMarginRook - 1, MATE_SCORE, 0);
  EXPECT_GT(b.nodeCount, nodes + 1);
  clearHashTables();
  // Beyond it only queens remain: no capture, the bound is the pawn's margin.
  nodes = b.nodeCount;
  const int alpha = standPat + deltaMarginRook + 1;
  EXPECT_EQ(quiescePvNormal(b, alpha, MATE_SCORE, 0), standPat + deltaMarginPawn);
  EXPECT_EQ(b.nodeCount, nodes + 1);
  TtWords entry{};
  ASSERT_TRUE(findEntry(b.hashKey, entry));
  EXPECT_EQ(entry.word0 & TT_EXACT, TT_UPPER_BOUND);
  EXPECT_EQ(ttEntryMove(entry.word0), 0u);
  EXPECT_EQ(ttEntryScore(entry.word0), std::min(standPat + deltaMarginPawn, ttWindowHigh));
}

TEST_F(Quiescence, ZeroWindowPawnMarginNeedsAnAttackedPawn) {
  // Far below beta, with no piece to take: the node's bound is the stand pat,
  // raised by the pawn's margin only when the side attacks an enemy pawn.
  struct Case {
    const char* fen;
    bool attacksPawn;
  };
  const Case cases[] = {
      {"r6k/8/8/8/3p4/8/8/3R2K1 b - - 0 1", true},    // the rook on d1 attacks d4
      {"r6k/8/8/8/3p4/8/8/4R1K1 b - - 0 1", false},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reach(c.fen, {"h8g8"});
    const int standPat = staticEvalOf(b) + tempoMargin;
    const int beta = standPat + deltaMarginPawn + 1;
    const int expected = c.attacksPawn ? standPat + deltaMarginPawn : standPat;
    EXPECT_EQ(quiesceZeroWindowNormal(b, beta, 0), expected) << c.fen;
    TtWords entry{};
    ASSERT_TRUE(findEntry(b.hashKey, entry)) << c.fen;
    EXPECT_EQ(entry.word0 & TT_EXACT, TT_UPPER_BOUND);
    EXPECT_FALSE(entry.word1 & TT_PV_GRADE);
    EXPECT_EQ(ttEntryScore(entry.word0), expected);
    clearHashTables();
  }
}

TEST_F(Quiescence, CaptureUncoveringCheckSkipsTheExchangeTestOnlyInTheZeroWindow) {
  // The knight on e4 shields the black king from the rook on e1; its capture
  // of the defended pawn on d6 loses the knight but uncovers check. Every
  // other square the knight could go to is taken.
  const char* fen = "5k2/2p5/3p1B2/2N3N1/4N3/2P3P1/3P1P2/4R2K b - - 0 1";
  SearchBlock& b = reach(fen, {"f8e8"});
  const int standPat = staticEvalOf(b) + tempoMargin;
  auto childrenSearched = [&](const std::function<void()>& search) {
    const uint64_t nodes = b.nodeCount;
    search();
    clearHashTables();
    return b.nodeCount - nodes - 1;
  };
  EXPECT_GT(childrenSearched([&] { quiesceZeroWindowNormal(b, standPat + 10, 0); }), 0u);
  // The full window skips it as a capture, and the check generator brings
  // it back as a discovered check.
  EXPECT_EQ(childrenSearched([&] { quiescePvNormal(b, standPat - 1, standPat + 10, 0); }), 0u);
  EXPECT_GT(childrenSearched([&] { quiescePvNormal(b, standPat - 1, standPat + 10, 1); }), 0u);
}

TEST_F(Quiescence, ZeroWindowCheckUndoingTheLastMoveIsSkippedFromBetaMinusEleven) {
  // White's rook went a8-a1; going back gives check and is white's only one.
  SearchBlock& b = reach("R7/3kp3/1q6/8/8/8/8/7K w - - 0 1", {"a8a1", "d7e8"});
  checkMargin[0] = 1000;   // checks are generated far below beta
  for (int beta : {-11, -12}) {
    const uint64_t nodes = b.nodeCount;
    quiesceZeroWindowNormal(b, beta, 1);
    EXPECT_EQ(b.nodeCount - nodes > 1, beta < -11) << beta;
    clearHashTables();
  }
}

// --- The table: probe rules and stores around the score window. ---

TEST_F(Quiescence, ZeroWindowShallowUpperBoundCutsOnlyWithFewCheckPlies) {
  struct Case {
    int entryDepth;
    int checkPlies;
    bool cuts;
  };
  const Case cases[] = {{1, 4, true}, {1, 5, false}, {2, 5, true}};
  for (const Case& c : cases) {
    SearchBlock& b = reach(QUEEN_TAKES_ROOK, {"h8g8"});
    const int standPat = staticEvalOf(b) + tempoMargin;
    storeTtUpperNormal(b, c.entryDepth, 0, ttScoreBias + standPat - 100);
    // Without the cut the stand pat reaches beta.
    EXPECT_EQ(quiesceZeroWindowNormal(b, standPat, c.checkPlies), c.cuts ? standPat - 100 : standPat)
        << c.entryDepth << " " << c.checkPlies;
    clearHashTables();
  }
}

TEST_F(Quiescence, ZeroWindowBoundsOutsideTheWindowAreNotStored) {
  // A fail high at about -200 (the pawn takes the checking knight) and a fail
  // low at about +400 (only queens are worth taking far below beta).
  struct Case {
    const char* fen;
    const char* move;
    int windowCentre;
    bool stored;
  };
  const Case cases[] = {
      {"7k/6pr/8/4n3/8/8/P1P1n3/R3K3 b - - 0 1", "e5d3", 0, true},
      {"7k/6pr/8/4n3/8/8/P1P1n3/R3K3 b - - 0 1", "e5d3", 600, false},
      {QUEEN_TAKES_ROOK, "h8g8", 0, true},
      {QUEEN_TAKES_ROOK, "h8g8", -600, false},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reach(c.fen, {c.move});
    setWindowAround(c.windowCentre);
    int score;
    if (isInCheck(b)) {
      const int start = staticEvalOf(b) + evasionMargin;
      score = quiesceZeroWindowInCheckNormal(b, start, 4, 0);
      EXPECT_GE(score, start);
    } else {
      score = quiesceZeroWindowNormal(b, 29000, 4);
      EXPECT_LT(score, 29000);
    }
    TtWords entry{};
    EXPECT_EQ(findEntry(b.hashKey, entry), c.stored) << c.fen << " " << score << " " << c.windowCentre;
    clearHashTables();
  }
}

// --- In check, full window. ---

TEST_F(Quiescence, MatedSideScoresMateAndStoresAnUpperBoundAtTheWindowEdge) {
  SearchBlock& b = reach("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"});
  EXPECT_EQ(quiescePvInCheckNormal(b, -MATE_SCORE, MATE_SCORE, 4), b.ply - MATE_SCORE);
  TtWords entry{};
  ASSERT_TRUE(findEntry(b.hashKey, entry));
  EXPECT_EQ(entry.word0 & TT_EXACT, TT_UPPER_BOUND);
  EXPECT_EQ(int(entry.word0 >> TT_SCORE_SHIFT & TT_SCORE_MASK), ttStoreMin);
  EXPECT_EQ(ttEntryMove(entry.word0), 0u);
  EXPECT_TRUE(entry.word1 & TT_PV_GRADE);
}

TEST_F(Quiescence, FarBelowAlphaOnlyRooksAndQueensAreTakenOutOfCheck) {
  // The rook on f8 can take the checking knight.
  SearchBlock& b = reach("5r1k/6pp/8/4N3/8/8/8/6K1 w - - 0 1", {"e5f7"});
  const int start = staticEvalOf(b) + evasionMargin;
  uint64_t nodes = b.nodeCount;
  EXPECT_EQ(quiescePvInCheckNormal(b, start + 776, MATE_SCORE, 4), start + 225);
  EXPECT_EQ(b.nodeCount, nodes + 1);
  clearHashTables();
  nodes = b.nodeCount;
  quiescePvInCheckNormal(b, start + 775, MATE_SCORE, 4);
  EXPECT_GT(b.nodeCount, nodes + 1);
}

// --- Order of captures and evasions. ---

// The move stored by a zero-window fail high is the first capture tried.
Move failHighMove(SearchBlock& b, int beta) {
  EXPECT_GE(quiesceZeroWindowNormal(b, beta, 0), beta);
  TtWords entry{};
  EXPECT_TRUE(findEntry(b.hashKey, entry));
  EXPECT_EQ(entry.word0 & TT_EXACT, TT_LOWER_BOUND);
  return ttEntryMove(entry.word0);
}

TEST_F(Quiescence, EqualCapturesGoByTieKey) {
  // Both knights win the rook; the one from the higher square goes first,
  // although the generator lists it second.
  SearchBlock& b = reach(TWO_KNIGHTS_TAKE_ROOK, {"g8h8"});
  const int beta = staticEvalOf(b) + tempoMargin + 10;   // above the bound of one capture
  EXPECT_EQ(failHighMove(b, beta), squaresOf("f4d5"));
}

TEST_F(Quiescence, HashMoveAtTheListHeadGoesFirst) {
  // The pawn's capture heads the list; the knight's capture of the rook
  // scores higher and goes first unless the table names the pawn's.
  for (const char* hashMove : {"", "e4d5"}) {
    SearchBlock& b = reach("6k1/8/4r3/3p2N1/4P3/8/8/6K1 b - - 0 1", {"g8h8"});
    const int beta = staticEvalOf(b) + tempoMargin + 10;
    if (*hashMove) storeTtLowerNormal(b, 1, listedMove(b, hashMove), ttScoreBias + beta - 1);
    EXPECT_EQ(failHighMove(b, beta), squaresOf(*hashMove ? hashMove : "g5e6")) << hashMove;
    clearHashTables();
  }
}

TEST_F(Quiescence, ZeroWindowEvasionsGoByTheirKeys) {
  // The king can take a knight beside it and a pawn can take the checking
  // knight: the generator lists the king's capture first, the sort keys put
  // the pawn's first. Both win a knight, so the first one tried fails high.
  struct Case {
    const char* fen;
    const char* check;
    const char* first;
  };
  const Case cases[] = {
      {"7k/6pr/8/4n3/8/8/P1P1n3/R3K3 b - - 0 1", "e5d3", "c2d3"},
      {"r3k3/p1p1N3/8/8/4N3/8/6PR/7K w - - 0 1", "e4d6", "c7d6"},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reach(c.fen, {c.check});
    ASSERT_TRUE(isInCheck(b));
    const int start = staticEvalOf(b) + evasionMargin;
    EXPECT_GE(quiesceZeroWindowInCheckNormal(b, start, 4, 0), start) << c.fen;
    TtWords entry{};
    ASSERT_TRUE(findEntry(b.hashKey, entry)) << c.fen;
    EXPECT_EQ(entry.word0 & TT_EXACT, TT_LOWER_BOUND);
    EXPECT_EQ(ttEntryMove(entry.word0), squaresOf(c.first)) << c.fen;
    clearHashTables();
  }
}

// --- King captures and illegal moves. ---

TEST_F(Quiescence, SelectedKingCaptureReturnsMateScore) {
  // Black's knight left the e-file with makeLegalMove, exposing its king.
  SearchBlock& b = reach("4k3/4n3/8/8/8/8/8/4R1K1 b - - 0 1", {"e7c6"}, 0, true);
  ASSERT_FALSE(isInCheck(b));
  EXPECT_EQ(quiesceZeroWindowNormal(b, 29000, 4), MATE_SCORE);
  EXPECT_EQ(filledEntries(), 0u);
}

TEST_F(Quiescence, InCheckKingCaptureReturnsMateScore) {
  // The pinned knight's illegal check: white is in check and can take the king.
  SearchBlock& b = reach("4k3/4n3/8/8/8/6K1/8/4R3 b - - 0 1", {"e7f5"}, 0, true);
  ASSERT_TRUE(isInCheck(b));
  EXPECT_EQ(quiesceZeroWindowInCheckNormal(b, 0, 4, b.attackMaps[b.ply - 1][BLACK]), MATE_SCORE);
  EXPECT_EQ(filledEntries(), 0u);
}

TEST_F(Quiescence, IllegalEvasionIsRefutedByTheKingCapture) {
  // The bishop checks along b5-e8; the king's capture of the knight on e8
  // stays on that line. The cheap evasion generator offers it, the king
  // capture one ply deeper refutes it, and the node keeps its start value.
  SearchBlock& b = reach("4N3/3k4/8/8/8/3B4/8/7K w - - 0 1", {"d3b5"});
  ASSERT_TRUE(isInCheck(b));
  const int start = staticEvalOf(b) + evasionMargin;
  EXPECT_EQ(quiesceZeroWindowInCheckNormal(b, start + 1, 4, 0), start);
  TtWords entry{};
  ASSERT_TRUE(findEntry(b.hashKey, entry));
  EXPECT_EQ(entry.word0 & TT_EXACT, TT_UPPER_BOUND);
  EXPECT_EQ(ttEntryMove(entry.word0), 0u);
}

}  // namespace
