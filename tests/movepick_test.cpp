// The staged move picker: stage order on worked positions, the store of
// losing captures, stored moves that do not fit the position, no move handed
// out twice over whole game trees, the evasion order, and the killer and
// history updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/captures.h"
#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "search/history.h"
#include "search/movepick.h"
#include "tests/move_helpers.h"
#include "tests/perft_suite.h"

namespace {

using Texts = std::vector<std::string>;

// Sets the picker of the block's current ply as a node would.
void startPicker(SearchBlock& b, uint32_t stage, Move hashMove = 0, Move secondMove = 0, int depth = 12,
                 uint32_t historySelect = 0, int gainThreshold = 0) {
  PickerState& p = b.picker[b.ply];
  p.stage = stage;
  p.cursor = b.listStart[b.ply];
  p.depth = depth;
  p.historySelect = historySelect;
  p.gainThreshold = gainThreshold;
  p.hashMove = hashMove;
  p.secondMove = secondMove;
}

std::vector<Move> pickAll(SearchBlock& b) {
  std::vector<Move> moves;
  while (Move m = pickNextMoveNormal(b)) {
    moves.push_back(m);
    if (moves.size() > 2 * MAX_LIST_MOVES) break;   // a picker that never ends
  }
  return moves;
}

// The moves of moves that makeMove accepts in the block's position.
std::set<Move> legalOf(SearchBlock& b, const std::vector<Move>& moves) {
  std::set<Move> legal;
  for (Move m : moves)
    if (makeMove(b, m, -MATE_SCORE, MATE_SCORE)) {
      legal.insert(m);
      unmakeMove(b);
    }
  return legal;
}

Texts textsOf(const SearchBlock& b, const std::vector<Move>& moves) {
  Texts t;
  for (Move m : moves) t.push_back(moveToText(b, m));
  return t;
}

Texts firstTexts(const SearchBlock& b, const std::vector<Move>& moves, size_t count) {
  return textsOf(b, std::vector<Move>(moves.begin(), moves.begin() + std::min(count, moves.size())));
}

// A move of the position by its coordinate text, as a table would give it.
Move stored(SearchBlock& b, const char* text) {
  return expandMove(b, uint32_t(squareFromText(text) | squareFromText(text + 2) << 6));
}

bool hasRepeats(std::vector<Move> moves) {
  std::sort(moves.begin(), moves.end());
  return std::adjacent_find(moves.begin(), moves.end()) != moves.end();
}

// The perft suite's positions this build can play (no Chess960 castling without it).
std::vector<std::string> suiteFens() {
  std::vector<std::string> fens;
  for (const std::string& fen : perftSuiteFens()) {
#ifdef VESK_NO_CHESS960
    std::istringstream fields(fen);
    std::string placement, side, castling;
    fields >> placement >> side >> castling;
    if (castling.find_first_not_of("KQkq-") != std::string::npos) continue;
#endif
    fens.push_back(fen);
  }
  return fens;
}

// Calls visit at every node of the tree below the block's position, down to depth plies.
template <typename Visit>
void walkTree(SearchBlock& b, int depth, Visit& visit) {
  visit(b);
  if (depth == 0) return;
  generatePseudoLegalMoves(b, 0);
  std::vector<Move> moves = plyMoves(b);
  for (Move m : moves) {
    if (!makeMove(b, m, -MATE_SCORE, MATE_SCORE)) continue;
    walkTree(b, depth - 1, visit);
    unmakeMove(b);
  }
}

class MovePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initMoveTables();
    resetHistoryTable();
    clearGainTables();
  }
  void TearDown() override {
    resetHistoryTable();
    clearGainTables();
  }
};

// Over the first three plies of every perft position, with hash, second and
// killer moves drawn from the position's own moves (equal to each other at
// times, or not fitting the board at all): the main sequence hands out every
// move once, and the reduced sequences hand out none twice.
TEST_F(MovePickerTest, NoMoveTwiceOverGameTrees) {
  uint32_t node = 0;
  int checkedNodes = 0;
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
    std::vector<Move> legalList(legal.begin(), legal.end());

    // A table move is kept as from and to only; every fifth collides with
    // another position (its squares need not fit this one).
    const Move stored = node % 5 == 0 ? (node * 2654435761u) & 0xfff : legalList[node % legalList.size()] & 0xfff;
    const Move hashMove = expandMove(b, stored);
    const Move secondMove = node % 3 == 0 ? hashMove : legalList[(node * 7 + 3) % legalList.size()];
    Move* killers = b.killers[b.ply];
    killers[0] = quiets[node % quiets.size()] & 0xffffff;
    switch (node % 4) {
      case 0: killers[1] = killers[0]; break;
      case 1: killers[1] = hashMove & 0xffffff; break;
      case 2: killers[1] = secondMove & 0xffffff; break;
      default: killers[1] = ((node * 40503u) & 0xfff) | MOVE_CASTLE_SHORT * (node & 1); break;
    }

    startPicker(b, PICK_HASH, hashMove, secondMove, 12, node & 1);
    const std::vector<Move> main = pickAll(b);
    const std::string where = std::string(moveToText(b, hashMove)) + " hash at node " + std::to_string(node);
    EXPECT_FALSE(hasRepeats(main)) << where;
    EXPECT_EQ(legalOf(b, main), legal) << where;
    for (Move m : main)
      EXPECT_TRUE(m == hashMove || m == secondMove ||
                  std::find(pseudoLegal.begin(), pseudoLegal.end(), m) != pseudoLegal.end())
          << moveToText(b, m) << " " << where;

    for (uint32_t historySelect = 0; historySelect <= 1; historySelect++) {
      startPicker(b, PICK_REDUCED_HASH, hashMove, 0, 4, historySelect);
      EXPECT_FALSE(hasRepeats(pickAll(b))) << "captures and checks, " << where;
    }
    // A threshold every move passes: the gain list repeats every discovered
    // check and checking pawn push of the check list.
    startPicker(b, PICK_GAIN_HASH, hashMove, 0, 4, 0, INT_MIN);
    EXPECT_FALSE(hasRepeats(pickAll(b))) << "captures, checks and gains, " << where;
    checkedNodes++;
  };
  for (const std::string& fen : suiteFens()) {
    SearchBlock& b = setUpFen(fen.c_str());
    walkTree(b, 2, visit);
  }
  EXPECT_GT(checkedNodes, 5000);
}

// White to move: c4 and e4 can both take the knight on d5, the f3 knight the
// queen on h4, and the a1 rook the a6 pawn that b7 defends.
constexpr const char* ORDER_FEN = "6k1/1p3ppp/p7/3n4/2P1P2q/5N2/5PPP/R5K1 w - - 0 1";

void setKiller(SearchBlock& b, int slot, const char* text) {
  b.killers[b.ply][slot] = text ? (stored(b, text) & 0xffffff) : 0;
}

void setHistory(uint32_t table, SearchBlock& b, const char* text, uint32_t value) {
  const int from = squareFromText(text), to = squareFromText(text + 2);
  historyTable[table][to][b.board[from]].store(value);
}

TEST_F(MovePickerTest, MainSequenceStageOrder) {
  SearchBlock& b = setUpFen(ORDER_FEN);
  setKiller(b, 0, "f3e5");
  setKiller(b, 1, "g2g3");
  // The node asks for the second history table: the first must not be read.
  setHistory(1, b, "a1a5", 5000);
  setHistory(1, b, "g1h1", 3000);
  setHistory(0, b, "g1f1", 9000);
  startPicker(b, PICK_HASH, stored(b, "h2h3"), stored(b, "a1b1"), 4, 1);

  EXPECT_EQ(pickNextMoveNormal(b), stored(b, "h2h3"));
  EXPECT_EQ(b.listStart[1], b.listStart[0] + 1) << "the child's list starts behind the hash move";
  std::vector<Move> rest = pickAll(b);
  rest.insert(rest.begin(), stored(b, "h2h3"));
  // Hash, second, the winning captures by victim and then the tie key (the
  // higher from-square), the killers, quiet moves by history, and last the
  // capture that loses the rook.
  EXPECT_EQ(firstTexts(b, rest, 9),
            (Texts{"h2h3", "a1b1", "f3h4", "e4d5", "c4d5", "f3e5", "g2g3", "a1a5", "g1h1"}));
  EXPECT_EQ(moveToText(b, rest.back()), std::string("a1a6"));
  EXPECT_FALSE(hasRepeats(rest));

  // Entered behind the hash and second moves, the sequence starts with the captures.
  startPicker(b, PICK_CAPTURES_FIRST, stored(b, "h2h3"), stored(b, "a1b1"), 4, 1);
  EXPECT_EQ(firstTexts(b, pickAll(b), 3), (Texts{"f3h4", "e4d5", "c4d5"}));
}

// Stored moves that repeat one another or do not fit the board are skipped
// without a trace.
TEST_F(MovePickerTest, StoredMovesNeverRepeatOrMisfit) {
  struct {
    const char* hash;
    const char* second;
    const char* killer0;
    const char* killer1;
    Texts expected;   // the first moves handed out
  } cases[] = {
      {"h2h3", "h2h3", "f3e5", "g2g3", {"h2h3", "f3h4", "e4d5", "c4d5", "f3e5", "g2g3"}},
      {"h2h3", "a1b1", "h2h3", "a1b1", {"h2h3", "a1b1", "f3h4", "e4d5", "c4d5", "g2g4"}},
      {nullptr, nullptr, "f3e5", "f3e5", {"f3h4", "e4d5", "c4d5", "f3e5", "g2g4"}},
      // Killers that do not fit: no man on d1, a capture, a blocked path, an occupied square.
      {nullptr, nullptr, "d1d3", "f3h4", {"f3h4", "e4d5", "c4d5", "g2g4"}},
      {nullptr, nullptr, "a1a8", "g1f2", {"f3h4", "e4d5", "c4d5", "g2g4"}},
      // Hash moves from a colliding key: no own man on from, an own man on to,
      // an enemy man on from.
      {"e3e4", nullptr, nullptr, nullptr, {"f3h4", "e4d5", "c4d5", "g2g4"}},
      {"f3h2", nullptr, nullptr, nullptr, {"f3h4", "e4d5", "c4d5", "g2g4"}},
      {"d5f4", "b7b5", nullptr, nullptr, {"f3h4", "e4d5", "c4d5", "g2g4"}},
  };
  for (const auto& c : cases) {
    SearchBlock& b = setUpFen(ORDER_FEN);
    setKiller(b, 0, c.killer0);
    setKiller(b, 1, c.killer1);
    startPicker(b, PICK_HASH, c.hash ? stored(b, c.hash) : 0, c.second ? stored(b, c.second) : 0, 4);
    const std::vector<Move> moves = pickAll(b);
    EXPECT_EQ(firstTexts(b, moves, c.expected.size()), c.expected) << (c.hash ? c.hash : "-");
    EXPECT_FALSE(hasRepeats(moves)) << (c.hash ? c.hash : "-");
  }
}

// A castling move from the table when a man stands between king and rook.
TEST_F(MovePickerTest, CastlingHashMoveWithAManBetween) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/R3KN1R w KQ - 0 1");
  const Move castling = stored(b, "e1g1");
  ASSERT_TRUE(castling & MOVE_CASTLE_SHORT);
  startPicker(b, PICK_HASH, castling, 0, 4);
  const std::vector<Move> moves = pickAll(b);
#ifdef VESK_NO_CHESS960
  // Castling is checked in full only by makeMove, which refuses it.
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves[0], castling);
  EXPECT_EQ(makeMove(b, castling, -MATE_SCORE, MATE_SCORE), 0);
#else
  EXPECT_EQ(std::count(moves.begin(), moves.end(), castling), 0);
#endif
  EXPECT_FALSE(hasRepeats(moves));
}

// Queens on the third rank can take each pawn of the sixth, which the minor
// pieces and rooks behind defend: eighteen losing captures, equal in score,
// ordered by the tie key.
TEST_F(MovePickerTest, SixteenLosingCapturesWaitTheRestComeAtOnce) {
  SearchBlock& b = setUpFen("n3k2n/1b1rr1b1/pppppppp/8/8/QQQQQQQQ/8/K7 w - - 0 1");
  generateCaptures(b, b.occupiedBy[BLACK], 0, 0);
  std::vector<Move> captures = plyMoves(b);
  ASSERT_EQ(captures.size(), 18u);
  std::sort(captures.begin(), captures.end(),
            [](Move x, Move y) { return captureTieKey(x) > captureTieKey(y); });

  startPicker(b, PICK_HASH, 0, 0, 4);
  const std::vector<Move> moves = pickAll(b);
  // The first sixteen wait for the end; the seventeenth and eighteenth come
  // first, in selection order.
  ASSERT_GT(moves.size(), 18u);
  EXPECT_EQ(textsOf(b, {moves[0], moves[1]}), textsOf(b, {captures[16], captures[17]}));
  EXPECT_FALSE(moves[2] & MOVE_CAPTURE);
  EXPECT_EQ(textsOf(b, std::vector<Move>(moves.end() - 16, moves.end())),
            textsOf(b, std::vector<Move>(captures.begin(), captures.begin() + 16)));
}

TEST_F(MovePickerTest, CaptureTieKeys) {
  // Promotion type first (knight, rook, queen, then none or bishop), en
  // passant above all of them, then the from-square, then the to-square.
  const Move ep = makeMoveWord(squareFromText("e5"), squareFromText("d6"), MOVE_EP_CAPTURE);
  const Move knight = makeMoveWord(squareFromText("b7"), squareFromText("a8"), MOVE_PAWN | MOVE_CAPTURE) |
                      promotionBits(KNIGHT);
  const Move rook = (knight & ~promotionBits(7)) | promotionBits(ROOK);
  const Move queen = (knight & ~promotionBits(7)) | promotionBits(QUEEN);
  const Move bishop = (knight & ~promotionBits(7)) | promotionBits(BISHOP);
  const Move high = makeMoveWord(squareFromText("h7"), squareFromText("a1"), MOVE_CAPTURE);
  const Move low = makeMoveWord(squareFromText("g7"), squareFromText("h8"), MOVE_CAPTURE);
  const std::vector<Move> descending = {ep, knight, rook, queen, high, low};
  for (size_t i = 1; i < descending.size(); i++)
    EXPECT_GT(captureTieKey(descending[i - 1]), captureTieKey(descending[i])) << i;
  EXPECT_LT(captureTieKey(bishop), captureTieKey(high));
}

// White to move: Nxd5 and Qxd5 take the rook, exf7 checks, Qxb3 takes a
// pawn, Ra8 checks, and nothing else captures or checks.
constexpr const char* REDUCED_FEN = "6k1/5ppp/4P3/3r4/8/1pN5/8/R2Q2K1 w - - 0 1";

TEST_F(MovePickerTest, ReducedSequences) {
  struct {
    const char* hash;
    uint32_t historySelect;
    Texts expected;
  } cases[] = {
      // Captures by victim without an exchange test (Qxd5 loses the queen), then checks.
      {"g1h1", 0, {"g1h1", "c3d5", "d1d5", "e6f7", "d1b3", "a1a8"}},
      // Enemy pawns are no targets: exf7 still comes as a capture that checks,
      // and not again among the checks.
      {"g1h1", 1, {"g1h1", "c3d5", "d1d5", "e6f7", "a1a8"}},
      {"d1d5", 0, {"d1d5", "c3d5", "e6f7", "d1b3", "a1a8"}},
      {"a1a8", 1, {"a1a8", "c3d5", "d1d5", "e6f7"}},
  };
  for (const auto& c : cases) {
    SearchBlock& b = setUpFen(REDUCED_FEN);
    startPicker(b, PICK_REDUCED_HASH, stored(b, c.hash), 0, 4, c.historySelect);
    EXPECT_EQ(textsOf(b, pickAll(b)), c.expected) << c.hash << " " << c.historySelect;
  }
}

TEST_F(MovePickerTest, GainSequence) {
  // The b2 bishop behind the d4 knight: every knight move checks, d4-f5 and
  // d4-e6 also directly, so the check list holds them twice.
  SearchBlock& b = setUpFen("8/6k1/8/8/3N4/8/PB6/K7 w - - 0 1");
  const int threshold = 50;
  maxGainTable[pieceWord(WHITE, KNIGHT)][squareFromText("d4") | squareFromText("b5") << 6].store(60);
  maxGainTable[pieceWord(WHITE, PAWN)][squareFromText("a2") | squareFromText("a3") << 6].store(threshold);
  maxGainTable[pieceWord(WHITE, PAWN)][squareFromText("a2") | squareFromText("a4") << 6].store(threshold - 1);
  maxGainTable[pieceWord(WHITE, KING)][squareFromText("a1") | squareFromText("b1") << 6].store(100);
  startPicker(b, PICK_GAIN_HASH, 0, 0, 4, 0, threshold);
  // The checks once each, then the gain quiets; d4-b5 is a check already.
  EXPECT_EQ(textsOf(b, pickAll(b)),
            (Texts{"d4f5", "d4e6", "d4c2", "d4e2", "d4b3", "d4f3", "d4b5", "d4c6", "a2a3", "a1b1"}));

  startPicker(b, PICK_GAIN_HASH, stored(b, "a1b1"), 0, 4, 0, threshold);
  const std::vector<Move> withHash = pickAll(b);
  EXPECT_EQ(textsOf(b, withHash),
            (Texts{"a1b1", "d4f5", "d4e6", "d4c2", "d4e2", "d4b3", "d4f3", "d4b5", "d4c6", "a2a3"}));
}

TEST_F(MovePickerTest, PreparedListBySelection) {
  struct {
    std::vector<uint32_t> scores;
    std::vector<int> order;   // entries in the order handed out
  } cases[] = {
      // The first of equals stays the best.
      {{7, 7, 1}, {0, 1, 2}},
      // Unsigned scores. The first pass moves the first 7 behind the second,
      // where it stays: a later entry replaces the best only when greater.
      {{3, 7, 7, 0xF0000000u, 1}, {3, 2, 1, 0, 4}},
  };
  for (const auto& c : cases) {
    SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    generatePseudoLegalMoves(b, 0);
    const std::vector<Move> moves = plyMoves(b);
    ASSERT_GE(moves.size(), c.scores.size());
    b.listStart[b.ply + 1] = b.listStart[b.ply] + uint32_t(c.scores.size());
    std::vector<Move> expected;
    for (size_t i = 0; i < c.scores.size(); i++) {
      b.moveStack[b.listStart[b.ply] + i].score = c.scores[i];
      expected.push_back(moves[c.order[i]]);
    }
    startPicker(b, PICK_PREPARED);
    EXPECT_EQ(pickAll(b), expected);
  }
}

TEST_F(MovePickerTest, EvasionOrder) {
  // The e4 rook checks: dxe4 and Nxe4 take it, Qe2 and Ne2 block, the king steps aside.
  SearchBlock& b = setUpFen("4k3/8/8/8/4r3/2NP4/8/3QK3 w - - 0 1");
  setKiller(b, 0, "e1f2");
  setKiller(b, 1, "c3e2");
  setHistory(1, b, "e1d2", 800);
  setHistory(0, b, "e1f1", 5000);
  generateEvasions(b, ALL_SQUARES);
  orderEvasionsNormal(b, stored(b, "d1e2"), 1);
  EXPECT_EQ(textsOf(b, plyMoves(b)), (Texts{"d1e2", "d3e4", "c3e4", "e1f2", "c3e2", "e1d2", "e1f1"}));
}

TEST_F(MovePickerTest, KillerUpdates) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/2N5/P7/4K3 w - - 0 1");
  const Move push = stored(b, "a2a4"), knight = stored(b, "c3e4");
  const Move capture = makeMoveWord(squareFromText("c3"), squareFromText("d5"), MOVE_CAPTURE);
  const Move promotion = makeMoveWord(squareFromText("a7"), squareFromText("a8"), MOVE_PAWN) | promotionBits(QUEEN);
  struct {
    Move move;
    Move slot0, slot1;
  } steps[] = {
      {push, push & 0xffffff, 0},
      {knight, knight, push & 0xffffff},
      {knight, knight, push & 0xffffff},   // already in slot 0: both stay
      {capture, knight, push & 0xffffff},
      {promotion, knight, push & 0xffffff},
      {push, push & 0xffffff, knight},
  };
  for (const auto& step : steps) {
    updateKillers(b, step.move);
    EXPECT_EQ(b.killers[b.ply][0], step.slot0);
    EXPECT_EQ(b.killers[b.ply][1], step.slot1);
  }
}

TEST_F(MovePickerTest, HistoryUpdates) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/2n5/8/4K3 b - - 0 1");
  const Move knight = stored(b, "c3e4");
  const int to = squareFromText("e4");
  const uint32_t blackKnight = pieceWord(BLACK, KNIGHT);
  // From 700 at depth 10: up by (32768 - 700) x 10 / 1024, down by 700 x 10 / 1024.
  rewardHistory(b, knight, 0, 10);
  EXPECT_EQ(historyTable[0][to][blackKnight].load(), 1013u);
  historyTable[0][to][blackKnight].store(700);
  penaliseHistory(b, knight, 0, 10);
  EXPECT_EQ(historyTable[0][to][blackKnight].load(), 694u);
  // The second table starts from 100 (up by 32668 x 20 / 1024); the first stays as it is.
  rewardHistory(b, knight, 1, 20);
  EXPECT_EQ(historyTable[1][to][blackKnight].load(), 738u);
  EXPECT_EQ(historyTable[0][to][blackKnight].load(), 694u);
  // Captures and promotions never touch the history.
  const Move capture = knight | MOVE_CAPTURE;
  rewardHistory(b, capture, 0, 10);
  penaliseHistory(b, capture, 0, 10);
  EXPECT_EQ(historyTable[0][to][blackKnight].load(), 694u);
}

}  // namespace
