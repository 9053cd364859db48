// Move lists: ordering scores of addMove, the board-walk order, castling and
// en-passant listing, the in-check list, the root sort, the three evasion
// generators and the move-stack guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/evasions.h"
#include "board/makemove.h"
#include "move_helpers.h"
#include "search/history.h"

namespace {

// Copies the entries of the current ply's list, from listStart[ply] up to but not including
// listStart[ply + 1], so a later generation that reuses the stack leaves the returned vector
// unchanged.
std::vector<MoveEntry> plyEntries(const SearchBlock& b) {
  return std::vector<MoveEntry>(b.moveStack + b.listStart[b.ply], b.moveStack + b.listStart[b.ply + 1]);
}

// Evaluates first so the attack maps match the position, then rebuilds the whole pseudo-legal list
// and keeps, in list order, only the entries whose from-square is from; withBishops goes straight
// through as the generator's second argument.
std::vector<MoveEntry> walkFrom(SearchBlock& b, int from, int withBishops = 0) {
  evaluate(b, -MATE_SCORE, MATE_SCORE);
  generatePseudoLegalMoves(b, withBishops);
  std::vector<MoveEntry> entries;
  for (const MoveEntry& e : plyEntries(b))
    if (moveFrom(e.move) == from) entries.push_back(e);
  return entries;
}

// Reads only the first four characters of text, so a promotion piece has to be or-ed in by the
// caller, as promotionBits does below.
Move mv(const char* text, Move flags = 0) {
  return makeMoveWord(squareFromText(text), squareFromText(text + 2), flags);
}

// The expected order is capture before push and, within each, queen, knight, rook and then bishop;
// the queen scores carry an extra amount (46 on the capture, 0xF on the push) and the
// under-promotion captures score one above the under-promotion pushes.
TEST(MoveList, PromotionEntriesAndScores) {
  const Move capture = mv("e7f8", MOVE_PAWN | MOVE_CAPTURE), push = mv("e7e8", MOVE_PAWN);
  for (int analysis = 0; analysis <= 1; analysis++) {
    SearchBlock& b = setUpFen("5r1k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    std::vector<MoveEntry> expected = {
        {capture | promotionBits(QUEEN), 0x20000000 | 46},
        {capture | promotionBits(KNIGHT), 0x20000001},
        {capture | promotionBits(ROOK), 0x20000001},
    };
    // Bishop under-promotions appear only when the generator's second argument is nonzero, so both
    // loop passes check the list with and without them.
    if (analysis) expected.push_back({capture | promotionBits(BISHOP), 0x20000001});
    expected.push_back({push | promotionBits(QUEEN), 0x2000000F});
    expected.push_back({push | promotionBits(KNIGHT), 0x20000000});
    expected.push_back({push | promotionBits(ROOK), 0x20000000});
    if (analysis) expected.push_back({push | promotionBits(BISHOP), 0x20000000});
    std::vector<MoveEntry> got = walkFrom(b, squareFromText("e7"), analysis);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].move, expected[i].move) << i;
      EXPECT_EQ(got[i].score, expected[i].score) << i;
    }
  }
}

// Covers the capture scores, the killer bonus and the history score, and restores every global
// table it touches so later tests see their usual values.
TEST(MoveList, CaptureKillerAndHistoryScores) {
  SearchBlock& b = setUpFen("4k3/8/8/3pP3/8/2n5/1P6/R3K1N1 w - d6 0 1");
  for (const MoveEntry& e : walkFrom(b, squareFromText("e5")))
    if (e.move & MOVE_EN_PASSANT) {
      EXPECT_EQ(e.score, 0x20000016u);   // en passant: pawn takes pawn
    }
  // The first b2 move is the capture of the knight on c3, expected at 1 * 8 - 0 + 22 = 30 above
  // the 0x20000000 base.
  EXPECT_EQ(walkFrom(b, squareFromText("b2"))[0].score, 0x20000000u | (1 * 8 - 0 + 22));

  // Killers: slot 0 is tested first; the history formula wraps modulo 2^32.
  const Move quiet = mv("g1f3"), other = mv("g1h3");
  // Both slots hold the same move, so a match in slot 0 gives 0x10000000; once slot 0 is cleared
  // the slot 1 match gives 0x0FFFFFFF, one less.
  b.killers[0][0] = quiet;
  b.killers[0][1] = quiet;
  ASSERT_EQ(walkFrom(b, squareFromText("g1"))[0].move, quiet);
  EXPECT_EQ(walkFrom(b, squareFromText("g1"))[0].score, 0x10000000u);
  b.killers[0][0] = 0;
  EXPECT_EQ(walkFrom(b, squareFromText("g1"))[0].score, 0x0FFFFFFFu);

  // historyTable and orderPst are shared globals, so their old values are saved here and put back
  // at the end of the test.
  const uint32_t word = pieceWord(WHITE, KNIGHT);
  const uint32_t savedHistory = historyTable[0][moveTo(other)][word].load();
  const int32_t savedFrom = orderPst[WHITE][KNIGHT][6], savedTo = orderPst[WHITE][KNIGHT][23];
  historyTable[0][moveTo(other)][word].store(5);
  orderPst[WHITE][KNIGHT][6] = 10;
  orderPst[WHITE][KNIGHT][23] = 3;
  std::vector<MoveEntry> knight = walkFrom(b, squareFromText("g1"));
  ASSERT_EQ(knight[2].move, other);
  // Squares 6 and 23 are g1 and h3, the knight's from and to squares: history 5 gives 5 * 64 - 10
  // + 3 + 32 = 345.
  EXPECT_EQ(knight[2].score, 5u * 64 - 10 + 3 + 32);
  historyTable[0][moveTo(other)][word].store(0);
  orderPst[WHITE][KNIGHT][6] = 100;
  // With no history and a from-value of 100 the sum is 3 - 100 + 32 = -65, which is expected as
  // uint32_t(-65), not clamped to zero.
  EXPECT_EQ(walkFrom(b, squareFromText("g1"))[2].score, uint32_t(3 - 100 + 32));
  historyTable[0][moveTo(other)][word].store(savedHistory);
  orderPst[WHITE][KNIGHT][6] = savedFrom;
  orderPst[WHITE][KNIGHT][23] = savedTo;
}

// Men from h8 towards a1, then castling (short first), then en passant.
TEST(MoveList, BoardWalkOrder) {
  SearchBlock& b = setUpFen("r3k2r/8/8/8/3pP3/8/8/R3K2R b KQkq e3 0 1");
  generateMoveList(b, 0);
  std::vector<Move> moves = plyMoves(b);
  ASSERT_GE(moves.size(), 3u);
  const size_t n = moves.size();
  EXPECT_EQ(moves[n - 3], mv("e8g8", MOVE_CASTLE_SHORT));
  EXPECT_EQ(moves[n - 2], mv("e8c8", MOVE_CASTLE_LONG));
  EXPECT_EQ(moves[n - 1], mv("d4e3", MOVE_EP_CAPTURE));
  // Only the moves before the last three are compared, and their from-squares must never increase
  // through the list.
  for (size_t i = 1; i + 3 < n; i++) EXPECT_GE(moveFrom(moves[i - 1]), moveFrom(moves[i]));
}

struct ListCase {
  const char* fen;
  const char* move;
  bool listed;
  const char* note;
};

TEST(MoveList, CastlingAndEnPassantListing) {
  const ListCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", "e1g1", false, "a man between king and rook"},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", "e1c1", true, "the other wing"},
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1g1", true, "through an attacked square"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1g1", false, "without the right"},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", "b4a3", true, "en passant towards the a-file"},
      {"4k3/8/8/8/pP6/8/8/4K3 w - - 0 1", "b4a5", false, "no en-passant square"},
  };
  for (const ListCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    // listedMove gives 0 when the list holds no move with those squares, so m != 0 tells whether
    // the case was listed.
    Move m = listedMove(b, c.move);
    EXPECT_EQ(m != 0, c.listed) << c.note;
  }
  // With the en-passant square on the a-file only the b-file pawn can take.
  SearchBlock& b = setUpFen("4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1");
  generatePseudoLegalMoves(b, 0);
  std::vector<Move> moves = plyMoves(b);
  // Only the pawn on b4 is next to a3; the a4 pawn belongs to the mover's opponent, so exactly one
  // en-passant capture may appear.
  EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](Move m) { return (m & MOVE_EN_PASSANT) != 0; }), 1);
}

// In check the list is the evasions (castling never among them), and every
// legal move of the full list is there.
TEST(MoveList, InCheckTheListHoldsTheEvasions) {
  const char* fens[] = {
      "r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1",
      "r3k2r/8/8/8/8/8/8/R3K1qR w KQkq - 0 1",
      "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1",
  };
  for (const char* fen : fens) {
    SearchBlock& b = setUpFen(fen);
    generateMoveList(b, 0);
    std::vector<Move> listed = plyMoves(b);
    // Generating evasions over every square has to reproduce the in-check list move for move and
    // in the same order.
    generateEvasions(b, ALL_SQUARES);
    EXPECT_EQ(plyMoves(b), listed) << fen;
    for (Move m : listed) EXPECT_FALSE(m & MOVE_CASTLE) << fen;
    generatePseudoLegalMoves(b, 0);
    for (Move m : plyMoves(b)) {
      // Moves that makeMove refuses are skipped; each accepted move is undone at once, so the
      // position stays the same for the next move.
      if (!makeMove(b, m, -MATE_SCORE, MATE_SCORE)) continue;
      unmakeMove(b);
      if (movePromotion(m) == BISHOP) continue;
      EXPECT_NE(std::find(listed.begin(), listed.end(), m), listed.end()) << fen << " " << m;
    }
  }
}

// Scores are compared unsigned and in descending order, so 0xFFFFFF00 (move 2) comes first; the
// tied pairs keep their input order (1 before 5, 0 before 3).
TEST(MoveList, SortMovesIsStableAndUnsigned) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  const uint32_t scores[] = {5, 0x20000000, 0xFFFFFF00, 5, 0x20000016, 0x20000000, 7};
  b.listStart[1] = 0;
  // The move words are just the indices 0 to 6; listStart[1] is advanced as the end of the list
  // while it is filled.
  for (uint32_t i = 0; i < 7; i++) b.moveStack[b.listStart[1]++] = {i, scores[i]};
  sortMoves(b);
  const Move order[] = {2, 4, 1, 5, 6, 0, 3};
  for (int i = 0; i < 7; i++) EXPECT_EQ(b.moveStack[i].move, order[i]) << i;
}

// The next ply's list would start past what the stack can hold: every
// generator leaves the list empty instead of writing beyond the stack.
TEST(MoveList, GeneratorsNeverWritePastTheMoveStack) {
  SearchBlock& b = setUpFen("r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1");
  const uint32_t savedStart = b.listStart[0];
  // One slot past the highest start that still leaves room for a full list.
  b.listStart[0] = MOVE_STACK_SIZE - MAX_LIST_MOVES + 1;
  // The last listStart entry must come through untouched, which shows no generator wrote beyond
  // the rows.
  const uint32_t guard = b.listStart[PLY_ROWS];
  generatePseudoLegalMoves(b, 0);
  EXPECT_EQ(b.listStart[1], b.listStart[0]);
  generateEvasions(b, ALL_SQUARES);
  EXPECT_EQ(b.listStart[1], b.listStart[0]);
  generateQsEvasions(b, ALL_SQUARES);
  generateQsEvasionsAfterCheck(b, ALL_SQUARES);
  EXPECT_EQ(b.listStart[1], b.listStart[0]);
  EXPECT_EQ(b.listStart[PLY_ROWS], guard);
  // At exactly the limit a full list still fits, so evasions are listed again.
  b.listStart[0] = MOVE_STACK_SIZE - MAX_LIST_MOVES;
  generateEvasions(b, ALL_SQUARES);
  EXPECT_GT(b.listStart[1], b.listStart[0]);
  // rootBlock is shared by the tests that follow, so its first list start is put back.
  b.listStart[0] = savedStart;
}

using Generator = void (*)(SearchBlock&, Bitboard);
const Generator GENERATORS[] = {generateEvasions, generateQsEvasions, generateQsEvasionsAfterCheck};

std::vector<Move> evasions(SearchBlock& b, Generator generate, Bitboard targets = ALL_SQUARES) {
  generate(b, targets);
  return plyMoves(b);
}

bool has(const std::vector<Move>& moves, Move m) { return std::find(moves.begin(), moves.end(), m) != moves.end(); }

// The attack map is computed with the king in place and does not mark the
// square behind it on the checking line.
TEST(Evasions, KingNeverStepsAlongTheCheckingLine) {
  // The rook on a1 checks along the first rank; f1 lies behind the king on that line, while e2 is
  // off it.
  SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  for (Generator g : GENERATORS) {
    std::vector<Move> moves = evasions(b, g);
    EXPECT_FALSE(has(moves, mv("e1f1"))) << "rank";
    EXPECT_TRUE(has(moves, mv("e1e2"))) << "rank";
  }
  // The queen next to the king is taken (e2e3), but e1, behind the king on the file, is never
  // offered.
  SearchBlock& c = setUpFen("4k3/8/8/8/8/4q3/4K3/8 w - - 0 1");
  for (Generator g : GENERATORS) {
    std::vector<Move> moves = evasions(c, g);
    EXPECT_FALSE(has(moves, mv("e2e1"))) << "adjacent queen on the file";
    EXPECT_TRUE(has(moves, mv("e2e3", MOVE_CAPTURE))) << "adjacent queen on the file";
  }
}

TEST(Evasions, DoubleCheckGivesOnlyKingMoves) {
  // Knight e4 to d6 gives check itself and uncovers the rook on e1 along the e-file, so black is
  // in double check.
  SearchBlock& b = setUpFen("3rk3/8/8/8/4N3/8/8/K3R3 w - - 0 1");
  ASSERT_EQ(makeMove(b, listedMove(b, "e4d6"), -MATE_SCORE, MATE_SCORE), 1);
  ASSERT_TRUE(b.checkState[b.gamePly] & DOUBLE_CHECK);
  for (Generator g : {generateEvasions, generateQsEvasionsAfterCheck}) {
    std::vector<Move> moves = evasions(b, g);
    EXPECT_FALSE(moves.empty());
    for (Move m : moves) EXPECT_EQ(moveFrom(m), b.kingSquare[BLACK]) << m;
    EXPECT_FALSE(has(moves, mv("e8e7"))) << "along the discovered file";
  }
  // The capture variant goes on against the discovered checker.
  std::vector<Move> moves = evasions(b, generateQsEvasions);
  EXPECT_FALSE(has(moves, mv("d8d6", MOVE_CAPTURE)));
  EXPECT_FALSE(has(moves, mv("e8e7")));
}

TEST(Evasions, CapturesOfTheChecker) {
  // A pawn that checks after its double step falls to every pawn beside it, once each.
  SearchBlock& b = setUpFen("8/8/8/2k5/2pPp3/8/8/4K3 b - d3 0 1");
  std::vector<Move> moves = evasions(b, generateEvasions);
  EXPECT_EQ(std::count(moves.begin(), moves.end(), mv("c4d3", MOVE_EP_CAPTURE)), 1);
  EXPECT_EQ(std::count(moves.begin(), moves.end(), mv("e4d3", MOVE_EP_CAPTURE)), 1);

  // A pawn taking the checker on the last rank: queen, knight and rook, no bishop.
  SearchBlock& c = setUpFen("3r3k/4P3/8/8/8/8/8/3K4 w - - 0 1");
  moves = evasions(c, generateEvasions);
  std::vector<Move> promotions;
  for (Move m : moves)
    if (moveFrom(m) == squareFromText("e7")) promotions.push_back(m);
  const Move capture = mv("e7d8", MOVE_PAWN | MOVE_CAPTURE);
  EXPECT_EQ(promotions, (std::vector<Move>{capture | promotionBits(QUEEN), capture | promotionBits(KNIGHT),
                                           capture | promotionBits(ROOK)}));
}

TEST(Evasions, PawnInterpositions) {
  // The rook on a4 checks along the fourth rank; c2c4 blocks on c4, while d2d4 would have to pass
  // the knight on d3.
  SearchBlock& b = setUpFen("7k/8/8/7n/r6K/3n4/2PP4/8 w - - 0 1");
  std::vector<Move> moves = evasions(b, generateEvasions);
  EXPECT_TRUE(has(moves, mv("c2c4", MOVE_PAWN | MOVE_DOUBLE_PUSH)));
  EXPECT_FALSE(has(moves, mv("d2d4", MOVE_PAWN | MOVE_DOUBLE_PUSH))) << "d3 is occupied";
  // Targets of enemy men only: captures, no interpositions, no quiet king moves.
  for (Generator g : GENERATORS) {
    // With targets limited to black-occupied squares, every listed move has to land on a man, and
    // the capture of the knight on h5 must be among them.
    moves = evasions(b, g, b.occupiedBy[BLACK]);
    EXPECT_TRUE(has(moves, mv("h4h5", MOVE_CAPTURE)));
    for (Move m : moves) EXPECT_NE(b.board[moveTo(m)], EMPTY) << m;
  }
}

// Captures by the victim's board word, then by the cheaper mover; quiet evasions last in their order.
TEST(Evasions, SortByCapture) {
  // The queen on d8 checks e7; the knight and the king both take it, the knight first as the
  // cheaper mover, then the pawn capture on f7, and the quiet move to e6 comes last.
  SearchBlock& b = setUpFen("3Q4/4kP2/2n5/8/8/8/8/K7 b - - 0 1");
  generateEvasions(b, ALL_SQUARES);
  sortEvasionsByCapture(b);
  EXPECT_EQ(plyMoves(b), (std::vector<Move>{mv("c6d8", MOVE_CAPTURE), mv("e7d8", MOVE_CAPTURE), mv("e7f7", MOVE_CAPTURE),
                                            mv("e7e6")}));
  // Equal keys keep their generated order.
  SearchBlock& c = setUpFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  // A rook check on the first rank with nothing to capture leaves every key equal, so sorting must
  // leave the generated order as it was.
  generateEvasions(c, ALL_SQUARES);
  std::vector<Move> generated = plyMoves(c);
  ASSERT_GE(generated.size(), 3u);
  sortEvasionsByCapture(c);
  EXPECT_EQ(plyMoves(c), generated);
}

}  // namespace
