// In-check nodes of the normal search whose exchange filter skips evasions
// unsearched: a side whose every escape was skipped is not mated. The node
// claims a plain fail low and the table keeps no mate bound for it.
#include <initializer_list>

#include "search/nodes.h"
#include "tests/node_search_helpers.h"

namespace {

using InCheckFilter = NodeSearchTest;

// White, a rook up, is checked by the bishop on b7. Every escape interposes
// a piece that the bishop takes for nothing (Qd5, Qg2, Nf3, Ne4): the
// exchange filter skips them all. Kxg2 and Kg2 are no escapes.
const char* const FILTERED_CHECK = "2b4k/8/8/6N1/8/8/Q6P/6BK b - - 0 1";   // then c8b7

TEST_F(InCheckFilter, SkippedEvasionsProveNoMate) {
  struct Case {
    const char* name;
    int beta;
    int (*search)(SearchBlock&, int beta);
  } cases[] = {
      {"deep zero-window node", 0,
       [](SearchBlock& b, int beta) { return searchZeroWindowInCheckNormal(b, beta, 10, 0, NODE_CUT | NODE_ALLOW_NULL, 2); }},
      {"shallow zero-window node", 0, [](SearchBlock& b, int beta) { return searchZeroWindowShallowInCheckNormal(b, beta, 4); }},
      {"zero-window quiescence", 0, [](SearchBlock& b, int beta) { return quiesceZeroWindowInCheckNormal(b, beta, 4, 0); }},
      // A window inside the mate range: the fail low is a bound, and as it
      // reads as a mate it is not stored.
      {"deep node, mate window", 1 - MATE_BOUND - 100,
       [](SearchBlock& b, int beta) { return searchZeroWindowInCheckNormal(b, beta, 10, 0, NODE_CUT | NODE_ALLOW_NULL, 2); }},
      {"shallow node, mate window", 1 - MATE_BOUND - 100,
       [](SearchBlock& b, int beta) { return searchZeroWindowShallowInCheckNormal(b, beta, 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SearchBlock& b = reachPosition(FILTERED_CHECK, {"c8b7"}, true);
    ASSERT_TRUE(isInCheck(b));
    EXPECT_EQ(c.search(b, c.beta), c.beta - 1);
    TtWords entry{};
    if (findEntry(b.hashKey, entry)) {
      EXPECT_NE(int(entry.word0 >> TT_SCORE_SHIFT & TT_SCORE_MASK), ttStoreMin) << "a mate bound";
      EXPECT_GT(ttEntryScore(entry.word0), -MATE_BOUND);
    }
  }
}

// Without a skipped evasion a mate is still a mate.
TEST_F(InCheckFilter, MateWithoutSkippedEvasionsStands) {
  const char* const backRankMate = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";   // then a1a8
  SearchBlock& b = reachPosition(backRankMate, {"a1a8"}, true);
  EXPECT_EQ(searchZeroWindowShallowInCheckNormal(b, 0, 4), b.ply - MATE_SCORE);
  reachPosition(backRankMate, {"a1a8"}, true);   // an empty table again
  // The quiescence looks at every evasion only when its start value reaches beta.
  EXPECT_EQ(quiesceZeroWindowInCheckNormal(b, -2000, 4, 0), -MATE_SCORE);
}

}  // namespace
