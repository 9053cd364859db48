// Move tests: stored moves against the position (killers, table moves that
// may come from a colliding key), rebuilt flags, check and pin tests,
// castling tests and the mate test.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/makemove.h"
#include "board/movetest.h"
#include "move_helpers.h"

namespace {

// Builds a move word from coordinate text: characters 0-1 name the from-square and 2-3 the
// to-square, and the flags go in as given. With no flags the word is a bare from/to pair, the form
// a stored move may arrive in.
Move mv(const char* text, Move flags = 0) {
  return makeMoveWord(squareFromText(text), squareFromText(text + 2), flags);
}

// One table row: a position, a move word, the value the tested function must return (1 or 0), and
// a note that is printed when the check fails.
struct MoveCase {
  const char* fen;
  Move move;
  int expected;
  const char* note;
};

// isPseudoLegal accepts only quiet moves that the mover's piece can reach on the current board.
// Captures, promotions, a push onto the last rank and en passant all return 0, even where
// playable. Castling is judged on rights and empty squares, while attacked squares on its path are
// left to makeMove, as the last row shows.
TEST(MoveTests, IsPseudoLegalAcceptsOnlyQuietReachableMoves) {
  // The first two rows share a position: the knight's capture on d5 fails while its quiet move to
  // b5 passes.
  const MoveCase cases[] = {
      {"4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1", mv("c3d5"), 0, "a capture"},
      {"4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1", mv("c3b5"), 1, "a quiet knight move"},
      {"4k3/8/8/8/8/2N5/4P3/4K3 w - - 0 1", mv("c3e2"), 0, "knight target now occupied"},
      {"4k3/8/8/8/8/2N5/8/4K3 w - - 0 1", mv("c3c5"), 0, "not a knight move"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7e8", promotionBits(QUEEN)), 0, "a promotion"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7e8"), 0, "a push onto the last rank"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5d6"), 0, "en passant"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e4"), 1, "double step"},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", mv("e2e4"), 0, "double step over a man"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e5"), 0, "three steps"},
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", mv("e7e5"), 1, "black double step"},
      {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", mv("a1a3"), 1, "rook up to the pawn"},
      {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", mv("a1a8"), 0, "rook across a man"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", mv("a1b2"), 0, "rook on a diagonal"},
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", mv("e1f1"), 0, "king onto an attacked square"},
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", mv("e1d1"), 1, "king onto a free square"},
      // The map is the current position's: the square behind the king on the
      // checking line is not marked, so the killer passes (makeMove refuses it).
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", mv("e1f1"), 1, "king along the checking rank"},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", mv("a1a2"), 0, "man of the other side"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1g1", MOVE_CASTLE_SHORT), 1, "castling"},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", mv("e1g1", MOVE_CASTLE_SHORT), 0, "man between king and rook"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", mv("e1g1", MOVE_CASTLE_SHORT), 0, "right lost"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1c1", MOVE_CASTLE_LONG), 1, "long castling"},
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", mv("e1g1", MOVE_CASTLE_SHORT), 1, "attacked squares are makeMove's"},
  };
  for (const MoveCase& c : cases) {
    // setUpFen gives a fresh position for each row, and b is used only within that iteration.
    SearchBlock& b = setUpFen(c.fen);
    EXPECT_EQ(isPseudoLegal(b, c.move), c.expected) << c.note;
  }
}

// A move with no board flags yet is accepted, but any flags it carries must match the board
// exactly, so MOVE_PAWN alone on a double step fails. Promotion bits are allowed only on a pawn
// reaching the last rank and never name a king. Set unused bits fail, and castling needs exactly
// one castling flag with the king's own target square.
TEST(MoveTests, IsMovePlausibleRefusesImpossibleMoves) {
  const MoveCase cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e4", MOVE_PAWN | MOVE_DOUBLE_PUSH), 1, "full flags"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e4"), 1, "no board flags yet"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e4", MOVE_PAWN), 0, "flags that disagree"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e5"), 0, "pawn three steps"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2d3"), 0, "pawn diagonal onto nothing"},
      {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", mv("e2e3"), 0, "pawn push onto a man"},
      {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", mv("e2d3", MOVE_PAWN | MOVE_CAPTURE), 1, "pawn capture"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5d6", MOVE_EP_CAPTURE), 1, "en passant"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", mv("e5d6", MOVE_EP_CAPTURE), 0, "en passant without its square"},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", mv("b1b3"), 0, "knight off its pattern"},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", mv("b1c3"), 1, "knight"},
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", mv("c1c3"), 0, "bishop along a file"},
      {"4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", mv("c1f4"), 0, "bishop through a man"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", mv("a1h8"), 0, "rook on a diagonal"},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", mv("d1h5"), 1, "queen on a diagonal"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", mv("e1e3"), 0, "king two squares"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", mv("e1g1"), 0, "king two squares without castling"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", mv("e2e4"), 0, "empty from-square"},
      {"4k3/8/8/8/8/8/8/4KR2 w - - 0 1", mv("e1f1"), 0, "onto an own man"},
      {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7e8", promotionBits(QUEEN)), 0, "onto the king"},
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7e8", promotionBits(KNIGHT)), 1, "under-promotion"},
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7e8"), 0, "last rank without a piece"},
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7e8", promotionBits(KING)), 0, "promotion to a king"},
      {"7k/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e3", promotionBits(QUEEN)), 0, "promotion short of the rank"},
      {"7k/8/8/8/8/8/8/3QK3 w - - 0 1", mv("d1d4", Move(QUEEN) << 16), 0, "promotion type on a queen"},
      {"7k/8/8/8/8/8/8/3QK3 w - - 0 1", mv("d1d4") | 0x1000, 0, "unused bits"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1g1", MOVE_CASTLE_SHORT), 1, "castling"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1h1", MOVE_CASTLE_SHORT), 0, "castling to a wrong square"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1g1", MOVE_CASTLE), 0, "both castling flags"},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", mv("e1g1", MOVE_CASTLE_SHORT), 0, "castling through a man"},
  };
  for (const MoveCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    EXPECT_EQ(isMovePlausible(b, c.move), c.expected) << c.note;
    // validateMove is held to the same expected value as isMovePlausible on every row, so the two
    // must agree case by case.
    EXPECT_EQ(validateMove(b, c.move), c.expected) << c.note;
  }
}

// The positions mix castling rights on both sides, capturing promotions, en passant, castling
// rights given by file letters, and black to move.
const char* const POSITIONS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R b KQkq - 0 1",
};

// A table move can come from any position whose key collides with this one:
// whatever from/to pair (and promotion piece) is stored, a move the tests
// accept is one the board-walk generator lists here.
TEST(MoveTests, PlausibleStoredMovesAreListedMoves) {
  for (const char* fen : POSITIONS) {
    SearchBlock& b = setUpFen(fen);
    // The position is evaluated, then moves are generated at ply 1 and copied into listed, which
    // every check below searches.
    evaluate(b, -MATE_SCORE, MATE_SCORE);
    generatePseudoLegalMoves(b, 1);
    std::vector<Move> listed = plyMoves(b);
    // The search compares whole words, flags included, so an expanded or completed word must carry
    // exactly the generator's flags.
    auto isListed = [&](Move m) { return std::find(listed.begin(), listed.end(), m) != listed.end(); };
    for (Move m : listed) {
      // Every listed move must be plausible; together with the loop below, this makes plausible
      // and listed the same set for these positions.
      EXPECT_EQ(isMovePlausible(b, m), 1) << fen << " " << m;
      // expandMove sees only the low 12 bits (the from/to pair) and can choose only one promotion
      // piece, so knight, rook and bishop promotions are left out of this round trip, and so are
      // castling words.
      if (!(m & MOVE_CASTLE) && movePromotion(m) != KNIGHT && movePromotion(m) != ROOK &&
          movePromotion(m) != BISHOP) {
        EXPECT_EQ(expandMove(b, m & 0xfff), m) << fen << " " << m;
      }
    }
    // Tries all 4096 pairs, 64 from-squares times 64 to-squares, which covers any pair a colliding
    // table entry could hold.
    for (uint32_t fromTo = 0; fromTo < 4096; fromTo++) {
      Move expanded = expandMove(b, fromTo);
      if (isMovePlausible(b, expanded)) {
        EXPECT_TRUE(isListed(expanded)) << fen << " " << expanded;
      }
      // The decisive table's compact form: squares, promotion piece, castling flags.
      for (Move extra : {Move(0), promotionBits(BISHOP) & 0x70000, Move(MOVE_CASTLE_SHORT), Move(MOVE_CASTLE_LONG)}) {
        Move stored = fromTo | extra;
        // Only words that validateMove accepts are completed. completeMoveFlags adds the board
        // flags in place, and the result must then equal a listed word.
        if (!validateMove(b, stored)) continue;
        completeMoveFlags(b, stored);
        EXPECT_TRUE(isListed(stored)) << fen << " " << stored;
      }
    }
  }
}

// The expected forms of one move: the plain from/to word, then what expandMove returns for it,
// then what completeMoveFlags turns it into.
struct FlagCase {
  const char* fen;
  Move plain;
  Move expanded;
  Move completed;
};

// The rows show how the two functions differ. For a promotion, expandMove adds the queen while
// completeMoveFlags marks MOVE_PROMOTION with no piece. A plain king move gets castling flags only
// from expandMove. En passant gets the same raw flag value from both.
TEST(MoveTests, ExpandAndCompleteRebuildTheBoardFlags) {
  const FlagCase cases[] = {
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7e8"), mv("e7e8", MOVE_PAWN | promotionBits(QUEEN)),
       mv("e7e8", MOVE_PAWN | MOVE_PROMOTION)},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1g1"), mv("e1g1", MOVE_CASTLE_SHORT), mv("e1g1")},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", mv("e8c8"), mv("e8c8", MOVE_CASTLE_LONG), mv("e8c8")},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5d6"), mv("e5d6", 0x15000000), mv("e5d6", 0x15000000)},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e4"), mv("e2e4", MOVE_PAWN | MOVE_DOUBLE_PUSH),
       mv("e2e4", MOVE_PAWN | MOVE_DOUBLE_PUSH)},
      {"4k3/8/8/8/8/8/8/R2nK3 w - - 0 1", mv("a1d1"), mv("a1d1", MOVE_CAPTURE), mv("a1d1", MOVE_CAPTURE)},
      // completeMoveFlags marks any occupied target; expandMove only an enemy man.
      {"4k3/8/8/8/8/8/8/R2NK3 w - - 0 1", mv("a1d1"), mv("a1d1"), mv("a1d1", MOVE_CAPTURE)},
  };
  for (const FlagCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    EXPECT_EQ(expandMove(b, c.plain), c.expanded) << c.fen;
    // m is a copy because completeMoveFlags changes the word it is given.
    Move m = c.plain;
    completeMoveFlags(b, m);
    EXPECT_EQ(m, c.completed) << c.fen;
  }
  // A castling move keeps its flags and gets no capture flag.
  SearchBlock& b = setUpFen("k7/8/8/8/8/8/8/5KR1 w G - 0 1");
  // The king on f1 castles to g1, where its own rook stands, so the target is occupied. Even so,
  // the flags given must stay and no MOVE_CAPTURE may be added.
  Move castling = mv("f1g1", MOVE_CASTLE_SHORT);
  completeMoveFlags(b, castling);
  EXPECT_EQ(castling, mv("f1g1", MOVE_CASTLE_SHORT));
}

// gives and discovered are the expected results of givesCheck and givesDiscoveredCheck, both asked
// on the position before the move.
struct CheckCase {
  const char* fen;
  const char* move;
  int gives;
  int discovered;
  const char* note;
};

// givesCheck judges the moving man on its target square and the line it uncovers. The rows that
// expect 0 record checks it does not see: those from a promoted queen, from the castling rook, and
// from a line opened by the pawn that en passant removes.
TEST(MoveTests, GivesCheckBeforeTheMove) {
  const CheckCase cases[] = {
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1d2", 0, 0, "quiet knight"},
      {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4f6", 1, 0, "knight check"},
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "c1g5", 0, 0, "bishop off the diagonal"},
      {"4k3/8/8/8/8/8/8/3BK3 w - - 0 1", "d1a4", 1, 0, "bishop check"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 1, 0, "rook check along the rank"},
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1a4", 1, 0, "queen check along the diagonal"},
      {"8/8/4k3/8/3P4/8/8/4K3 w - - 0 1", "d4d5", 1, 0, "pawn check"},
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", 0, 0, "promoted queen's check missed"},
      {"4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1", "e4c3", 1, 1, "discovered by the rook"},
      // A man moving along the line still counts as uncovering it.
      {"4k3/8/8/8/4P3/8/8/K3R3 w - - 0 1", "e4e5", 1, 1, "push along the rook's file"},
      {"3k4/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", 0, 0, "castling rook's check missed"},
      {"8/8/8/k2pP2R/8/8/8/4K3 w - d6 0 1", "e5d6", 0, 0, "en-passant removal's check missed"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2", 0, 0, "king"},
  };
  for (const CheckCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    // listedMove looks the text up among generated moves, so the word carries board flags. A 0 is
    // taken as not found, and ASSERT_NE then ends the test.
    Move m = listedMove(b, c.move);
    ASSERT_NE(m, 0u) << c.note;
    EXPECT_EQ(givesCheck(b, m), c.gives) << c.note;
    EXPECT_EQ(givesDiscoveredCheck(b, m), c.discovered) << c.note;
  }
}

// direction is the step the man would move along, or -1 for a move off every line, as a knight's
// is. allowed is pinAllowsMove's expected answer.
struct PinCase {
  const char* fen;
  const char* from;
  int direction;
  int allowed;
  const char* note;
};

// A man is pinned only by an enemy slider that moves along that line, standing behind it with
// nothing else between. A bishop on a file, an own rook, or a second man in the gap leaves every
// move allowed. A pinned slider may still step along the pin line toward the pinner.
TEST(MoveTests, PinAllowsMovesAlongThePinLine) {
  const PinCase cases[] = {
      {"4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2", NORTH_WEST, 1, "towards the pinner"},
      {"4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2", NORTH_EAST, 0, "off the diagonal"},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2", -1, 0, "pinned knight"},
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2", NORTH, 1, "rook along the file"},
      {"4k3/4b3/8/8/8/8/4N3/4K3 w - - 0 1", "e2", -1, 1, "bishop cannot pin on a file"},
      {"k7/4R3/8/8/8/8/4N3/4K3 w - - 0 1", "e2", -1, 1, "own rook behind"},
      {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2", -1, 1, "nothing behind"},
      {"4k3/4q3/8/8/4N3/4P3/8/4K3 w - - 0 1", "e4", -1, 1, "another man between"},
  };
  for (const PinCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    EXPECT_EQ(pinAllowsMove(b, squareFromText(c.from), c.direction), c.allowed) << c.note;
  }
}

// The expected results of canCastleShort and canCastleLong for the side to move.
struct CastleCase {
  const char* fen;
  int shortAllowed;
  int longAllowed;
  const char* note;
};

// The squares the king crosses or lands on must be safe, but a square only the rook crosses (b1 in
// long castling) may be attacked. Without the right, the answer is 0 whatever the board, as in the
// bishop row that has only K.
TEST(MoveTests, CastlingTests) {
  const CastleCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1, 1, "free"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 1, 1, "free, black"},
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", 0, 1, "f1 attacked"},
      {"4k3/8/8/8/8/5b2/8/4K2R w K - 0 1", 1, 0, "only the rook's square attacked"},
      {"r2rk2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1, 0, "d1 attacked"},
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", 1, 1, "b1 attacked: only the rook crosses it"},
  };
  // Both functions read the side to move from the block, so the black row tests black's castling
  // with the same calls.
  for (const CastleCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    EXPECT_EQ(canCastleShort(b), c.shortAllowed) << c.note;
    EXPECT_EQ(canCastleLong(b), c.longAllowed) << c.note;
  }
}

#ifndef VESK_NO_CHESS960
// The rows name the king and rook squares of each start. Castling must not be refused merely
// because the rook stands on the king's target or the two men swap sides.
TEST(MoveTests, Chess960CastlingTests) {
  const CastleCase cases[] = {
      // King b1, rook a1: c1 and d1 empty suffice, attacked or not.
      {"2r1k3/8/8/8/8/8/8/RK6 w A - 0 1", 0, 1, "king b1, c1 attacked"},
      {"4k3/8/8/8/8/8/8/RK1N4 w A - 0 1", 0, 0, "king b1, d1 occupied"},
      // King g1, rook h1: only f1 must be empty.
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", 1, 0, "king g1"},
      {"4k3/8/8/8/8/8/8/5BKR w H - 0 1", 0, 0, "king g1, f1 occupied"},
      {"4k3/8/8/8/8/8/8/4K1NR w H - 0 1", 0, 0, "king e1, g1 occupied"},
      // King f1, rook g1: the rook stands on the king's target.
      {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", 1, 0, "king f1, rook g1"},
      {"4k1r1/8/8/8/8/8/8/5KR1 w G - 0 1", 0, 0, "the king's target, where the rook stands, attacked"},
      {"4kr2/8/8/8/8/8/8/2K2R2 w F - 0 1", 0, 0, "f1 attacked on the king's path"},
      // King d1, rook c1: the two swap.
      {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", 0, 1, "king d1, rook c1"},
      {"4k3/8/8/8/8/8/8/1R1K4 w B - 0 1", 0, 1, "king d1, rook b1"},
      {"2r1k3/8/8/8/8/8/8/1R1K4 w B - 0 1", 0, 0, "king d1 crosses an attacked c1"},
  };
  for (const CastleCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    // Each function is checked only when the FEN gave white that right, so a row's value for the
    // other side is never compared.
    if (b.castleRights & CASTLE_WHITE_SHORT) {
      EXPECT_EQ(canCastleShort(b), c.shortAllowed) << c.note;
    }
    if (b.castleRights & CASTLE_WHITE_LONG) {
      EXPECT_EQ(canCastleLong(b), c.longAllowed) << c.note;
    }
  }
}
#else
// In builds without Chess960 support, castling is checked per colour with the four fixed-square
// functions.
TEST(MoveTests, StandardSquareCastlingTests) {
  SearchBlock& b = setUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(canCastleWhiteShort(b), 1);
  EXPECT_EQ(canCastleWhiteLong(b), 1);
  EXPECT_EQ(canCastleBlackShort(b), 1);
  EXPECT_EQ(canCastleBlackLong(b), 1);
  SearchBlock& d = setUpFen("r3k2r/8/B7/8/8/8/8/R3K2R b KQkq - 0 1");
  EXPECT_EQ(canCastleBlackShort(d), 1);
  EXPECT_EQ(canCastleBlackLong(d), 0);   // the bishop attacks c8
  SearchBlock& e = setUpFen("r3k2r/8/8/8/8/8/1p6/R3K2R w KQkq - 0 1");
  EXPECT_EQ(canCastleWhiteShort(e), 1);
  EXPECT_EQ(canCastleWhiteLong(e), 0);   // the pawn attacks c1
}
#endif

// isCheckmate must return 1 only when the side to move is in check and has no way out. Stalemate
// gives 0, an escape square or an interposing rook gives 0, and evasions made by a pinned knight
// do not count.
TEST(MoveTests, IsCheckmate) {
  struct {
    const char* fen;
    int mate;
    const char* note;
  } cases[] = {
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0, "stalemate"},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 1, "back-rank mate"},
      {"R5k1/5pp1/8/8/8/8/8/6K1 b - - 0 1", 0, "the king escapes"},
      {"R5k1/5ppp/8/8/8/8/1r6/6K1 b - - 0 1", 0, "the rook interposes"},
      // The only evasions (Ne1, Ng1) are by a knight pinned on the long diagonal.
      {"4k3/1b6/8/8/8/5N1p/7P/r6K w - - 0 1", 1, "only pinned evasions"},
      {"4k3/8/8/8/8/5N1p/7P/r6K w - - 0 1", 0, "the knight is free"},
  };
  // The local struct keeps each row's position, expected result and note together for the loop.
  for (const auto& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    EXPECT_EQ(isCheckmate(b), c.mate) << c.note;
  }
}

}  // namespace
