// Move ordering of the decisive search: the stage order and the stage that
// names each move, stored moves that repeat or misfit, the store of losing
// captures, no move twice over game trees, the exact scores of the sorting
// routines, and the killer and history updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/captures.h"
#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "search/history.h"
#include "search/movepick_decisive.h"
#include "tests/move_helpers.h"
#include "tests/perft_suite.h"

namespace {

using Texts = std::vector<std::string>;

// A move as the decisive table keeps it: squares, promotion type and castling
// flags, no board flags.
Move tableForm(Move move) { return move & 0x00c7ffff; }

// A move of the position by its coordinate text, in table form.
Move stored(SearchBlock& b, const char* text) {
  return tableForm(expandMove(b, uint32_t(squareFromText(text) | squareFromText(text + 2) << 6)));
}

void startPicker(SearchBlock& b, Move hashMove) {
  PickerState& p = b.picker[b.ply];
  p.stage = DPICK_HASH;
  p.cursor = b.listStart[b.ply];
  p.hashMove = hashMove;
}

// Every move the picker hands out, with the stage that follows it.
std::vector<std::pair<Move, uint32_t>> pickAll(SearchBlock& b) {
  std::vector<std::pair<Move, uint32_t>> moves;
  while (Move m = pickNextMoveDecisive(b)) {
    moves.push_back({m, b.picker[b.ply].stage});
    if (moves.size() > 2 * MAX_LIST_MOVES) break;   // a picker that never ends
  }
  return moves;
}

std::vector<Move> movesOf(const std::vector<std::pair<Move, uint32_t>>& picked) {
  std::vector<Move> moves;
  for (const auto& [m, stage] : picked) moves.push_back(m);
  return moves;
}

Texts textsOf(const SearchBlock& b, const std::vector<Move>& moves) {
  Texts t;
  for (Move m : moves) t.push_back(moveToText(b, m));
  return t;
}

bool hasRepeats(std::vector<Move> moves) {
  std::sort(moves.begin(), moves.end());
  return std::adjacent_find(moves.begin(), moves.end()) != moves.end();
}

std::set<Move> legalOf(SearchBlock& b, const std::vector<Move>& moves) {
  std::set<Move> legal;
  for (Move m : moves)
    if (makeMove(b, m, -MATE_SCORE, MATE_SCORE)) {
      legal.insert(m);
      unmakeMove(b);
    }
  return legal;
}

void setKillers(SearchBlock& b, std::vector<const char*> texts) {
  for (int k = 0; k < DECISIVE_KILLERS; k++)
    b.killers[b.ply][k] = k < int(texts.size()) && texts[k] ? stored(b, texts[k]) : 0;
}

void setHistory(SearchBlock& b, const char* text, uint32_t value) {
  historyTable[0][squareFromText(text + 2)][b.board[squareFromText(text)]].store(value);
}

class DecisivePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initMoveTables();
    resetHistoryTable();
    resetHistoryDecisive();
  }
  void TearDown() override { resetHistoryTable(); }
};

// White to move: c4 and e4 can both take the knight on d5, the f3 knight the
// queen on h4, and the a1 rook the a6 pawn that b7 defends. Of the two equal
// pawn captures, selection hands out c4xd5 first: taking the queen moved
// e4xd5 into the queen capture's slot, behind it.
constexpr const char* ORDER_FEN = "6k1/1p3ppp/p7/3n4/2P1P2q/5N2/5PPP/R5K1 w - - 0 1";

TEST_F(DecisivePickerTest, StageOrderAndTheStageThatNamesEachMove) {
  SearchBlock& b = setUpFen(ORDER_FEN);
  setKillers(b, {"f3e5", "g2g3", "a1b1", "g1f1"});
  setHistory(b, "a1a5", 5000);
  setHistory(b, "g1h1", 3000);
  startPicker(b, stored(b, "h2h3"));

  const Move first = pickNextMoveDecisive(b);
  EXPECT_EQ(b.listStart[1], b.listStart[0] + 1) << "the child's list starts behind the hash move";
  auto picked = pickAll(b);
  picked.insert(picked.begin(), {first, DPICK_GEN_CAPTURES});
  ASSERT_GT(picked.size(), 11u);
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"h2h3", DPICK_GEN_CAPTURES}, {"f3h4", DPICK_CAPTURES},  {"c4d5", DPICK_CAPTURES},
      {"e4d5", DPICK_CAPTURES},     {"f3e5", DPICK_KILLER_1},  {"g2g3", DPICK_KILLER_2},
      {"a1b1", DPICK_KILLER_3},     {"g1f1", DPICK_GEN_QUIETS}, {"a1a5", DPICK_QUIETS},
      {"g1h1", DPICK_QUIETS}};
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(moveToText(b, picked[i].first), expected[i].first) << i;
    EXPECT_EQ(picked[i].second, expected[i].second) << i;
  }
  // The hash move comes back completed, as the generators give it.
  EXPECT_EQ(picked[0].first, stored(b, "h2h3") | MOVE_PAWN);
  // Last the capture that loses the rook.
  EXPECT_EQ(moveToText(b, picked.back().first), std::string("a1a6"));
  EXPECT_EQ(picked.back().second, DPICK_DEFERRED);
  EXPECT_FALSE(hasRepeats(movesOf(picked)));
  EXPECT_EQ(pickNextMoveDecisive(b), 0u) << "an exhausted picker stays exhausted";
}

// Stored moves that repeat one another or do not fit the board are skipped
// without a trace, and each move comes once.
TEST_F(DecisivePickerTest, StoredMovesNeverRepeatOrMisfit) {
  struct {
    const char* hash;
    std::vector<const char*> killers;
    Texts expected;   // the first moves handed out
  } cases[] = {
      // A killer equal to the hash move, or to an earlier slot, is skipped.
      {"h2h3", {"h2h3", "g2g3", "g2g3", "a1b1"}, {"h2h3", "f3h4", "c4d5", "e4d5", "g2g3", "a1b1", "a1a5"}},
      {nullptr, {"f3e5", "f3e5", nullptr, "f3e5"}, {"f3h4", "c4d5", "e4d5", "f3e5", "a1a5"}},
      // Killers that do not fit: no man on d1, a capture, a blocked path, an occupied square.
      {nullptr, {"d1d3", "f3h4", "a1a8", "g1f2"}, {"f3h4", "c4d5", "e4d5", "a1a5"}},
      // Hash moves from a colliding key: no own man on from, an own man on
      // to, an enemy man on from; the killer that equals one still comes.
      {"e3e4", {"g2g3"}, {"f3h4", "c4d5", "e4d5", "g2g3", "a1a5"}},
      {"f3h2", {}, {"f3h4", "c4d5", "e4d5", "a1a5"}},
      {"d5f4", {}, {"f3h4", "c4d5", "e4d5", "a1a5"}},
      // A capture as the hash move is not handed out again among the captures.
      {"c4d5", {}, {"c4d5", "f3h4", "e4d5", "a1a5"}},
  };
  for (const auto& c : cases) {
    SearchBlock& b = setUpFen(ORDER_FEN);
    setKillers(b, c.killers);
    setHistory(b, "a1a5", 5000);
    const Move hash = c.hash ? makeMoveWord(squareFromText(c.hash), squareFromText(c.hash + 2)) : 0;
    startPicker(b, hash);
    const std::vector<Move> moves = movesOf(pickAll(b));
    ASSERT_GE(moves.size(), c.expected.size());
    EXPECT_EQ(textsOf(b, std::vector<Move>(moves.begin(), moves.begin() + c.expected.size())), c.expected)
        << (c.hash ? c.hash : "-");
    EXPECT_FALSE(hasRepeats(moves)) << (c.hash ? c.hash : "-");
    if (c.hash && c.expected[0] != c.hash) {
      EXPECT_EQ(b.picker[b.ply].hashMove, 0u) << "a hash move not handed out is not remembered";
    }
  }
}

// Queens on the third rank can take each pawn of the sixth, which the minor
// pieces and rooks behind defend: eighteen losing captures of equal score.
TEST_F(DecisivePickerTest, SixteenLosingCapturesWaitTheRestComeAtOnce) {
  SearchBlock& b = setUpFen("n3k2n/1b1rr1b1/pppppppp/8/8/QQQQQQQQ/8/K7 w - - 0 1");
  startPicker(b, 0);
  const auto picked = pickAll(b);
  ASSERT_GT(picked.size(), 18u);
  // The seventeenth and eighteenth come among the good captures; the first
  // sixteen wait for the end.
  EXPECT_EQ(picked[0].second, DPICK_CAPTURES);
  EXPECT_EQ(picked[1].second, DPICK_CAPTURES);
  EXPECT_FALSE(picked[2].first & MOVE_CAPTURE);
  for (size_t i = picked.size() - 16; i < picked.size(); i++) {
    EXPECT_TRUE(picked[i].first & MOVE_CAPTURE);
    EXPECT_EQ(picked[i].second, DPICK_DEFERRED);
  }
  EXPECT_FALSE(hasRepeats(movesOf(picked)));
}

// Over the first three plies of every perft position not in check, with the
// hash move in table form (at times from a colliding key) and four killers
// that repeat it, repeat each other or fit nothing: every legal move comes
// exactly once. The moves whose table form lacks board flags the generators
// set (pawn pushes, double steps, captures, en passant, promotions) are the
// ones a comparison of raw words would hand out twice.
TEST_F(DecisivePickerTest, EveryMoveExactlyOnceOverGameTrees) {
  uint32_t node = 0;
  int checkedNodes = 0, flaggedHashMoves = 0;
  auto visit = [&](SearchBlock& b) {
    if (isInCheck(b)) return;
    node++;
    generatePseudoLegalMoves(b, 0);
    const std::vector<Move> pseudoLegal = plyMoves(b);
    const std::set<Move> legal = legalOf(b, pseudoLegal);
    std::vector<Move> quiets;
    for (Move m : pseudoLegal)
      if (!(m & (MOVE_CAPTURE | MOVE_PROMOTION))) quiets.push_back(m);
    if (legal.empty() || quiets.empty()) return;
    const std::vector<Move> legalList(legal.begin(), legal.end());

    const Move hash =
        node % 7 == 0 ? (node * 2654435761u) & 0xfff : tableForm(legalList[node % legalList.size()]);
    flaggedHashMoves += legal.count(hash) == 0 && node % 7 != 0;
    Move* killers = b.killers[b.ply];
    killers[0] = quiets[node % quiets.size()] & 0xffffff;
    killers[1] = node % 2 ? killers[0] : hash & 0xffffff;
    killers[2] = quiets[(node * 5 + 1) % quiets.size()] & 0xffffff;
    killers[3] = node % 3 ? ((node * 40503u) & 0xfff) | MOVE_CASTLE_SHORT * (node & 1) : killers[2];

    startPicker(b, hash);
    const std::vector<Move> moves = movesOf(pickAll(b));
    const std::string where = std::string(b.ply ? "" : "root ") + "node " + std::to_string(node);
    EXPECT_FALSE(hasRepeats(moves)) << where;
    EXPECT_EQ(legalOf(b, moves), legal) << where;
    checkedNodes++;
  };
  for (const std::string& fen : perftSuiteFens()) {
#ifdef VESK_NO_CHESS960
    std::istringstream fields(fen);
    std::string placement, side, castling;
    fields >> placement >> side >> castling;
    if (castling.find_first_not_of("KQkq-") != std::string::npos) continue;
#endif
    SearchBlock& b = setUpFen(fen.c_str());
    std::function<void(SearchBlock&, int)> walk = [&](SearchBlock& block, int depth) {
      visit(block);
      if (depth == 0) return;
      generatePseudoLegalMoves(block, 0);
      for (Move m : plyMoves(block)) {
        if (!makeMove(block, m, -MATE_SCORE, MATE_SCORE)) continue;
        walk(block, depth - 1);
        unmakeMove(block);
      }
    };
    walk(b, 2);
  }
  EXPECT_GT(checkedNodes, 5000);
  EXPECT_GT(flaggedHashMoves, 1000) << "hash moves that need their board flags back";
}

// The prepared list of an in-check node comes out by selection, highest first.
TEST_F(DecisivePickerTest, PreparedEvasionsBySelection) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/3n4/2P1P3/3QK3 w - - 0 1");
  ASSERT_TRUE(isInCheck(b));
  generateEvasions(b, ALL_SQUARES);
  setKillers(b, {"e1f1"});
  orderMovesDecisive(b, stored(b, "e1d2"));
  PickerState& p = b.picker[b.ply];
  p.stage = DPICK_PREPARED;
  p.cursor = b.listStart[b.ply];
  const auto picked = pickAll(b);
  // Hash move, the captures of the knight by the cheaper man first, the killer.
  EXPECT_EQ(textsOf(b, std::vector<Move>{picked[0].first, picked[1].first, picked[2].first, picked[3].first,
                                         picked[4].first}),
            (Texts{"e1d2", "c2d3", "e2d3", "d1d3", "e1f1"}));
  for (const auto& [m, stage] : picked) EXPECT_EQ(stage, DPICK_PREPARED);
}

std::map<std::string, uint32_t> scoresByText(const SearchBlock& b) {
  std::map<std::string, uint32_t> scores;
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++)
    scores[moveToText(b, b.moveStack[i].move)] = b.moveStack[i].score;
  return scores;
}

bool isSortedStably(const SearchBlock& b, const std::vector<Move>& generated) {
  for (uint32_t i = b.listStart[b.ply] + 1; i < b.listStart[b.ply + 1]; i++) {
    const MoveEntry &before = b.moveStack[i - 1], &after = b.moveStack[i];
    if (before.score < after.score) return false;
    if (before.score == after.score &&
        std::find(generated.begin(), generated.end(), before.move) >
            std::find(generated.begin(), generated.end(), after.move))
      return false;
  }
  return true;
}

TEST_F(DecisivePickerTest, OrderMovesScores) {
  // e5 can take d6 en passant; the a1 rook can take the a5 knight, the e1
  // king castle either way.
  SearchBlock& b = setUpFen("4k3/8/8/n2pP3/8/8/7P/R3K2R w KQ d6 0 1");
  generatePseudoLegalMoves(b, 0);
  const std::vector<Move> generated = plyMoves(b);
  setKillers(b, {"h2h3", "e1g1", "e1d1", "h1f1"});
  setHistory(b, "e5e6", 900);
  setHistory(b, "e5d6", 700);
  orderMovesDecisive(b, stored(b, "a1b1") | MOVE_CAPTURE);   // board flags are ignored
  const auto scores = scoresByText(b);
  EXPECT_EQ(scores.at("a1b1"), 0x40000000u);
  EXPECT_EQ(scores.at("a1a5"), 0x20000000u + 16 * KNIGHT - ROOK);
  EXPECT_EQ(scores.at("h2h3"), 0x10000000u);
  EXPECT_EQ(scores.at("e1g1"), 0x0fffffffu);
  EXPECT_EQ(scores.at("e1d1"), 0x0ffffffeu);
  EXPECT_EQ(scores.at("h1f1"), 0x0ffffffdu);
  EXPECT_EQ(scores.at("e5e6"), 900u);
  EXPECT_EQ(scores.at("e5d6"), 700u) << "en passant scores as a quiet move";
  EXPECT_EQ(scores.at("e1f1"), DECISIVE_HISTORY_START);
  EXPECT_TRUE(isSortedStably(b, generated));
}

#ifndef VESK_NO_CHESS960
TEST_F(DecisivePickerTest, CastlingOntoTheOwnRookScoresAsAQuietMove) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
  generateQuietMoves(b);
  const auto generated = plyMoves(b);
  const auto castling = std::find_if(generated.begin(), generated.end(), [](Move m) { return m & MOVE_CASTLE; });
  ASSERT_NE(castling, generated.end());
  ASSERT_EQ(moveTo(*castling), squareFromText("g1"));
  orderMovesDecisive(b, 0);
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++)
    if (b.moveStack[i].move == *castling) {
      EXPECT_EQ(b.moveStack[i].score, DECISIVE_HISTORY_START);
    }
}
#endif

TEST_F(DecisivePickerTest, OrderEvasionsScores) {
  // The d3 knight checks; pawns and queen can take it, the king can step aside.
  SearchBlock& b = setUpFen("4k3/8/8/8/8/3n4/2P1P3/3QK3 w - - 0 1");
  generateEvasions(b, ALL_SQUARES);
  const std::vector<Move> generated = plyMoves(b);
  orderEvasionsDecisive(b);
  const auto scores = scoresByText(b);
  const uint32_t knight = pieceWord(BLACK, KNIGHT);
  EXPECT_EQ(scores.at("c2d3"), knight * 256 - pieceWord(WHITE, PAWN) + 256);
  EXPECT_EQ(scores.at("e2d3"), knight * 256 - pieceWord(WHITE, PAWN) + 256);
  EXPECT_EQ(scores.at("d1d3"), knight * 256 - pieceWord(WHITE, QUEEN) + 256);
  EXPECT_EQ(scores.at("e1f1"), 0u);
  EXPECT_TRUE(isSortedStably(b, generated));
}

TEST_F(DecisivePickerTest, SortMoveListComparesUnsigned) {
  SearchBlock& b = setUpFen(ORDER_FEN);
  generatePseudoLegalMoves(b, 0);
  const std::vector<Move> generated = plyMoves(b);
  const uint32_t scores[] = {5, uint32_t(-2), 7, uint32_t(-1), 5, 0};
  for (uint32_t i = b.listStart[0], k = 0; i < b.listStart[1]; i++, k++) b.moveStack[i].score = scores[k % 6];
  sortMoveListDecisive(b);
  EXPECT_EQ(b.moveStack[b.listStart[0]].score, uint32_t(-1));
  EXPECT_TRUE(isSortedStably(b, generated));
}

TEST_F(DecisivePickerTest, KillersMoveToTheFront) {
  SearchBlock& b = setUpFen(ORDER_FEN);
  const char* A = "g2g3";
  const char* B = "h2h3";
  const char* C = "a1b1";
  const char* D = "g1f1";
  const char* E = "f3e1";
  struct {
    const char* best;
    std::vector<const char*> after;
  } cases[] = {
      {A, {A, B, C, D}}, {B, {B, A, C, D}}, {C, {C, A, B, D}}, {D, {D, A, B, C}}, {E, {E, A, B, C}},
      {"f3h4", {A, B, C, D}},   // a capture leaves the killers alone
  };
  for (const auto& c : cases) {
    setKillers(b, {A, B, C, D});
    updateKillersDecisive(b, expandMove(b, uint32_t(squareFromText(c.best) | squareFromText(c.best + 2) << 6)));
    for (int k = 0; k < DECISIVE_KILLERS; k++) EXPECT_EQ(b.killers[b.ply][k], stored(b, c.after[k])) << c.best << k;
  }
}

TEST_F(DecisivePickerTest, HistoryGrowsBySquaredPliesUpToItsLimit) {
  SearchBlock& b = setUpFen(ORDER_FEN);
  const Move quiet = expandMove(b, uint32_t(squareFromText("g2") | squareFromText("g3") << 6));
  auto history = [&] { return historyTable[0][squareFromText("g3")][pieceWord(WHITE, PAWN)].load(); };
  EXPECT_EQ(history(), DECISIVE_HISTORY_START);
  rewardHistoryDecisive(b, quiet, 7);   // three plies
  EXPECT_EQ(history(), DECISIVE_HISTORY_START + 9);
  rewardHistoryDecisive(b, expandMove(b, uint32_t(squareFromText("f3") | squareFromText("h4") << 6)), 20);
  EXPECT_EQ(historyTable[0][squareFromText("h4")][pieceWord(WHITE, KNIGHT)].load(), DECISIVE_HISTORY_START)
      << "captures leave the history alone";
  EXPECT_EQ(historyTable[1][squareFromText("g3")][pieceWord(WHITE, PAWN)].load(), HISTORY_RESET_VALUE[1])
      << "table 1 is not the decisive search's";
  // A long analysis: the root key, history << 7 plus the piece-square term,
  // must still fit below the root's -1 and -2 marks, signed.
  for (int i = 0; i < 5000; i++) rewardHistoryDecisive(b, quiet, 127);
  EXPECT_EQ(history(), DECISIVE_HISTORY_LIMIT);
  EXPECT_LT(uint64_t(history()) << 7 | 0xff, uint64_t(INT32_MAX));
}

TEST(CopyMoveList, CopiesTheTerminatorAndStopsAtCapacity) {
  const Move src[] = {11, 22, 33, 0, 44};
  Move dst[8];
  std::fill(std::begin(dst), std::end(dst), 99u);
  EXPECT_EQ(copyMoveList(dst, src, 8), 3);
  EXPECT_EQ(std::vector<Move>(dst, dst + 5), (std::vector<Move>{11, 22, 33, 0, 99}));
  EXPECT_EQ(copyMoveList(dst, src, 3), 2);
  EXPECT_EQ(std::vector<Move>(dst, dst + 3), (std::vector<Move>{11, 22, 0}));
}

}  // namespace
