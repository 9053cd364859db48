// Move text: coordinate text in its three castling forms, SAN with its
// disambiguation, the PV line, and the two parsers, on worked positions, on
// every move of the perft trees and on every move of real PGN games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/captures.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetext.h"
#include "eval/evaluate.h"
#include "frontend/settings.h"
#include "search/tt.h"
#include "tests/engine_tables.h"
#include "tests/move_helpers.h"
#include "tests/perft_suite.h"

namespace {

int sq(const char* name) { return makeSquare(name[0] - 'a', name[1] - '1'); }

// The moves of the current position that makeMove accepts, in list order;
// bishop promotions last.
std::vector<Move> legalMoves(SearchBlock& block) {
  generateMoveList(block, 0);
  const uint32_t start = block.listStart[block.ply];
  block.listStart[block.ply] = block.listStart[block.ply + 1];
  generateBishopPromotions(block);
  block.listStart[block.ply] = start;
  std::vector<Move> moves;
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++) {
    Move move = block.moveStack[i].move;
    if (!makeMove(block, move, -MATE_SCORE, MATE_SCORE)) continue;
    unmakeMove(block);
    moves.push_back(move);
  }
  return moves;
}

// The legal move from the square named first to the one named second, with
// the promotion letter that may follow and, when castle is set, the castling flag.
Move findMove(const char* text, Move castle = 0) {
  for (Move move : legalMoves(rootBlock)) {
    if (moveFrom(move) != sq(text) || moveTo(move) != sq(text + 2)) continue;
    if ((move & MOVE_CASTLE) != castle) continue;
    int promotion = text[4] ? int(std::strchr(" nbrq", text[4]) - " nbrq") : 0;
    if (movePromotion(move) == promotion) return move;
  }
  ADD_FAILURE() << "no legal move " << text;
  return 0;
}


// Calls visit with every node's legal moves down to depth plies below rootBlock.
void walkTree(int depth, const std::function<void(SearchBlock&, const std::vector<Move>&)>& visit) {
  SearchBlock& block = rootBlock;
  std::vector<Move> moves = legalMoves(block);
  visit(block, moves);
  if (depth == 0) return;
  for (Move move : moves) {
    ASSERT_TRUE(makeMove(block, move, -MATE_SCORE, MATE_SCORE));
    walkTree(depth - 1, visit);
    unmakeMove(block);
  }
}

class MoveTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initEngineTables(); }
  void SetUp() override { engineFlags = FLAG_XBOARD | FLAG_POST; }
  void TearDown() override { engineFlags = FLAG_XBOARD | FLAG_POST; }
  // Sets up fen, then the flags (a FEN with castling file letters sets FLAG_CASTLE_BY_FILE).
  static void setUp(const char* fen, uint32_t flags = 0) {
    ASSERT_EQ(setPositionFromFen(fen), 1) << fen;
    engineFlags = (engineFlags & ~(FLAG_CHESS960 | FLAG_CASTLE_BY_FILE | FLAG_UCI)) | flags;
    computeAttackMaps(rootBlock);
  }
};

constexpr uint32_t CHESS960 = FLAG_CHESS960;
constexpr uint32_t BY_FILE = FLAG_CASTLE_BY_FILE;

TEST_F(MoveTextTest, CoordinateTextInItsCastlingForms) {
  struct Case {
    const char* fen;
    uint32_t flags;
    const char* move;
    Move castle;
    const char* text;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "e1g1", MOVE_CASTLE_SHORT, "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS960, "e1g1", MOVE_CASTLE_SHORT, "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS960, "e1c1", MOVE_CASTLE_LONG, "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS960 | BY_FILE, "e1g1", MOVE_CASTLE_SHORT, "e1h1"},
#ifndef VESK_NO_CHESS960   // castling from other squares than e1/e8 with corner rooks
      // A Chess960 king on b1 takes its own rook on a1.
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", CHESS960 | BY_FILE, "b1c1", MOVE_CASTLE_LONG, "b1a1"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", CHESS960 | BY_FILE, "b1g1", MOVE_CASTLE_SHORT, "b1h1"},
      // Black's rook files differ from white's.
      {"1r2kr2/8/8/8/8/8/8/R3K2R b HAfb - 0 1", CHESS960 | BY_FILE, "e8g8", MOVE_CASTLE_SHORT, "e8f8"},
      {"1r2kr2/8/8/8/8/8/8/R3K2R b HAfb - 0 1", CHESS960 | BY_FILE, "e8c8", MOVE_CASTLE_LONG, "e8b8"},
      // Without the Chess960 flag a king that does not move two files takes
      // its own rook, so that the text cannot be read as another move; a king
      // moving two files onto its rook reads back as castling too.
      {"4k3/8/8/8/8/8/8/4K1R1 w K - 0 1", 0, "e1g1", MOVE_CASTLE_SHORT, "e1g1"},
      {"6kr/8/8/8/8/8/8/4K3 b k - 0 1", 0, "g8g8", MOVE_CASTLE_SHORT, "g8h8"},
      {"1k6/8/8/8/8/8/8/RK6 w Q - 0 1", 0, "b1c1", MOVE_CASTLE_LONG, "b1a1"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", BY_FILE, "b1c1", MOVE_CASTLE_LONG, "b1a1"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", BY_FILE, "b1g1", MOVE_CASTLE_SHORT, "b1h1"},
#endif
      // Promotions in lower case; ordinary moves whatever the flags.
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 0, "e7e8q", 0, "e7e8q"},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", CHESS960 | BY_FILE, "e7e8n", 0, "e7e8n"},
  };
  for (const Case& c : cases) {
    setUp(c.fen, c.flags);
    Move move = findMove(c.move, c.castle);
    EXPECT_STREQ(moveToText(rootBlock, move), c.text) << c.fen;
    Move parsed = 0;
    EXPECT_EQ(parseMoveText(rootBlock, parsed, c.text), 1) << c.fen << " " << c.text;
    EXPECT_EQ(parsed, move) << c.fen << " " << c.text;
  }
}

TEST_F(MoveTextTest, ParseMoveTextChecksEveryCharacterAndTheLegalList) {
  struct Case {
    const char* fen;
    uint32_t flags;
    const char* text;
    const char* expected;   // the legal move it names, or nullptr for refused
    Move castle;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e2e4", "e2e4", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "g1f3 ", "g1f3", 0},
      // Malformed words: short, long, off the board, trailing characters.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e2", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e2e", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "i1i3", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e2e9", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "E2E4", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e2e4q", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e2e4e7e5", nullptr, 0},
      // Well formed but not a legal move: wrong geometry, blocked, a pinned bishop.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e2e5", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "f1c4", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, "e7e5", nullptr, 0},
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", 0, "e2d3", nullptr, 0},
      // The null move is no castling.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "0000", nullptr, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "O-O", "e1g1", MOVE_CASTLE_SHORT},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "0-0-0", "e1c1", MOVE_CASTLE_LONG},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0, "o-o", "e8g8", MOVE_CASTLE_SHORT},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "O-O-", nullptr, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "O-", nullptr, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "O", nullptr, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, "e1c1", "e1c1", MOVE_CASTLE_LONG},
      // With Chess960 the king's two-square move is no castling; without file
      // letters in the FEN, a king onto its rook is no move at all.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS960, "e1g1", nullptr, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS960, "e1h1", nullptr, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS960 | BY_FILE, "e1h1", "e1g1", MOVE_CASTLE_SHORT},
      // Castling rights lost: no castling in any form.
      {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", 0, "O-O", nullptr, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", 0, "e1g1", nullptr, 0},
      // Promotion letters in either case; none, or a wrong one, is refused.
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 0, "e7e8q", "e7e8q", 0},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 0, "e7e8Q", "e7e8q", 0},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 0, "e7e8b", "e7e8b", 0},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 0, "e7e8", nullptr, 0},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 0, "e7e8k", nullptr, 0},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 0, "e7e8p", nullptr, 0},
      // En passant gets its flags from the list.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, "e5d6", "e5d6", 0},
  };
  for (const Case& c : cases) {
    setUp(c.fen, c.flags);
    Move parsed = 0xdeadbeef;
    // A copy of exactly the text's size, so that a read past its end is caught.
    std::vector<char> exact(c.text, c.text + std::strlen(c.text) + 1);
    int result = parseMoveText(rootBlock, parsed, exact.data());
    if (!c.expected) {
      EXPECT_EQ(result, 0) << c.fen << " '" << c.text << "'";
      continue;
    }
    EXPECT_EQ(result, 1) << c.fen << " '" << c.text << "'";
    EXPECT_EQ(parsed, findMove(c.expected, c.castle)) << c.fen << " '" << c.text << "'";
  }
}

// The parser tries the move it names with makeMove, whose evaluation charges
// a quiet move with the change from its parent's positional score. The game
// loop replays a list of moves at ply 0 without scoring the positions between
// them, so the parser scores the position it starts from itself.
TEST_F(MoveTextTest, ParsedMoveRecordsItsOwnGain) {
  auto gainOf = [](Move move, uint32_t mover) {
    return std::make_pair(minGainTable[mover][move & 0xfff].load(), maxGainTable[mover][move & 0xfff].load());
  };
  const uint32_t blackPawn = pieceWord(BLACK, PAWN);
  Move first, second;

  // The search's way: the position after 1.e4 scored, then 1...e5 made.
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FLAG_UCI);
  ASSERT_EQ(parseMoveText(rootBlock, first, "e2e4"), 1);
  ASSERT_EQ(makeMove(rootBlock, first, -MATE_SCORE, MATE_SCORE), 1);
  rootBlock.ply = 0;
  ASSERT_EQ(parseMoveText(rootBlock, second, "e7e5"), 1);
  clearGainTables();
  evaluate(rootBlock, -MATE_SCORE, MATE_SCORE);
  ASSERT_EQ(makeMove(rootBlock, second, -MATE_SCORE, MATE_SCORE), 1);
  unmakeMove(rootBlock);
  const auto searched = gainOf(second, blackPawn);
  EXPECT_NE(searched.second, 0);

  // The game loop's way: both moves replayed from the start position.
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FLAG_UCI);
  evaluate(rootBlock, -MATE_SCORE, MATE_SCORE);
  ASSERT_EQ(parseMoveText(rootBlock, first, "e2e4"), 1);
  ASSERT_EQ(makeMove(rootBlock, first, -MATE_SCORE, MATE_SCORE), 1);
  rootBlock.ply = 0;
  clearGainTables();
  ASSERT_EQ(parseMoveText(rootBlock, second, "e7e5"), 1);
  EXPECT_EQ(gainOf(second, blackPawn), searched);
  clearGainTables();
}

TEST_F(MoveTextTest, SanWithDisambiguation) {
  struct Case {
    const char* fen;
    const char* move;
    Move castle;
    const char* san;
  } cases[] = {
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", 0, "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", 0, "Nfd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3e5", 0, "Ne5"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", 0, "R1a3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", 0, "R5a3"},
      // Rivals on the mover's file and on another file: file and rank.
      {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "h4e1", 0, "Qh4e1"},
      {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "e4e1", 0, "Qee1"},
      {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "h1e1", 0, "Qh1e1"},
      // A rival behind another man is no rival.
      {"4k3/8/8/R7/8/8/N7/R3K3 w - - 0 1", "a5a3", 0, "Ra3"},
      // A pinned rival still counts.
      {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "b1d2", 0, "Nbd2"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "exd6"},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", 0, "e8=Q"},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", 0, "bxa8=N"},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "e1e2", 0, "Ke2"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", MOVE_CASTLE_SHORT, "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1", 0, "Rxa1"},
#ifndef VESK_NO_CHESS960
      // A Chess960 king on b1 castling long moves right, to c1.
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1c1", MOVE_CASTLE_LONG, "O-O-O"},
#endif
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1c1", 0, "Kc1"},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    Move move = findMove(c.move, c.castle);
    EXPECT_STREQ(moveToSan(rootBlock, move), c.san) << c.fen << " " << c.move;
    Move parsed = 0;
    EXPECT_EQ(parseSanMove(rootBlock, parsed, c.san), 1) << c.san;
    EXPECT_EQ(parsed, move) << c.fen << " " << c.san;
  }
}

TEST_F(MoveTextTest, WritersStayWithinTheirBuffersForAnyMoveWord) {
  // Full disambiguation is possible here, and malformed flags must not lengthen the text.
  setUp("2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", CHESS960 | BY_FILE);
  const Move flagSets[] = {0, MOVE_CAPTURE, MOVE_CAPTURE | MOVE_PROMOTION | 7u << 16, MOVE_PROMOTION | 5u << 16,
                           MOVE_CASTLE_LONG, MOVE_CAPTURE | MOVE_PROMOTION | QUEEN << 16};
  for (int from = 0; from < 64; from++)
    for (int to = 0; to < 64; to++)
      for (Move flags : flagSets) {
        Move move = makeMoveWord(from, to, flags);
        ASSERT_LT(std::strlen(moveToText(rootBlock, move)), size_t(COORDINATE_TEXT_SIZE));
        ASSERT_LT(std::strlen(moveToSan(rootBlock, move)), size_t(SAN_TEXT_SIZE));
      }
}

TEST_F(MoveTextTest, ParseSanMoveForms) {
  struct Case {
    const char* fen;
    const char* san;
    const char* expected;   // nullptr: refused
    Move castle;
  } cases[] = {
      // Without disambiguation the pinned knight on f3 is passed over.
      {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "Nd2", "b1d2", 0},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2", 0},
      // Marks, captures and annotations are ignored; a full from-square is read.
      {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "Qh4xe1+!?", "h4e1", 0},
      {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "Q4he1", "h4e1", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4", "e2e4", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e3", "e2e3", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "e5", "e7e5", 0},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6e.p.", "e5d6", 0},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "bxa8=N#", "b7a8n", 0},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b8Q", "b7b8q", 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O+", "e1c1", MOVE_CASTLE_LONG},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Kd1", "e1d1", 0},
      // Nothing that can be read as a move.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "N", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nd5", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "exd", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "a1", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "h8", nullptr, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "0000", nullptr, 0},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    Move parsed = 0;
    std::vector<char> exact(c.san, c.san + std::strlen(c.san) + 1);
    int result = parseSanMove(rootBlock, parsed, exact.data());
    if (!c.expected) {
      EXPECT_EQ(result, 0) << c.fen << " '" << c.san << "'";
      continue;
    }
    EXPECT_EQ(result, 1) << c.san;
    EXPECT_EQ(parsed, findMove(c.expected, c.castle)) << c.fen << " " << c.san;
  }
}

TEST_F(MoveTextTest, EveryMoveOfThePerftTreesReadsBackFromItsText) {
  std::vector<std::string> fens = perftSuiteFens();
  ASSERT_FALSE(fens.empty());
#ifndef VESK_NO_CHESS960
  // Castlings whose king moves one file, three files or not at all, with the
  // rights given by letters and by files.
  for (const char* fen : {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w KQkq - 0 1",
                          "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w KQkq - 0 1",
                          "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1",
                          "2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 w KQkq - 0 1"})
    fens.push_back(fen);
#endif
  const uint32_t forms[] = {0, CHESS960, CHESS960 | BY_FILE};
  long moves = 0;
  for (const std::string& fen : fens) {
    setUp(fen.c_str());
    const bool byFile = engineFlags & BY_FILE;
    walkTree(2, [&](SearchBlock& block, const std::vector<Move>& legal) {
      for (Move move : legal) {
        moves++;
        std::string san = moveToSan(block, move);
        Move parsed = 0;
        ASSERT_EQ(parseSanMove(block, parsed, san.c_str()), 1) << fen << " " << san;
        ASSERT_EQ(parsed, move) << fen << " " << san;
        for (uint32_t form : forms) {
          engineFlags = (engineFlags & ~(CHESS960 | BY_FILE)) | form;
          std::string text = moveToText(block, move);
          ASSERT_EQ(parseMoveText(block, parsed, text.c_str()), 1) << fen << " " << text << " form " << form;
          ASSERT_EQ(parsed, move) << fen << " " << text << " form " << form;
        }
        engineFlags = (engineFlags & ~(CHESS960 | BY_FILE)) | (byFile ? BY_FILE : 0);
      }
    });
  }
  EXPECT_GT(moves, 10000);
}

// The moves of a PGN file's games, each game as its SAN tokens.
std::vector<std::vector<std::string>> pgnGames(const char* path) {
  std::vector<std::vector<std::string>> games;
  std::ifstream file(path);
  std::vector<std::string> game;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] == '[') continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") {
        games.push_back(game);
        game.clear();
        continue;
      }
      size_t dot = word.rfind('.');
      if (dot != std::string::npos) word = word.substr(dot + 1);   // "12." or "12...Nf6"
      if (!word.empty()) game.push_back(word);
    }
  }
  return games;
}

TEST_F(MoveTextTest, EveryMoveOfRealGamesParsesAndWritesBack) {
  std::vector<std::vector<std::string>> games = pgnGames(VESK_TESTDATA "/games-100.pgn");
  ASSERT_EQ(games.size(), 100u);
  for (size_t g = 0; g < games.size(); g++) {
    setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const std::string& token : games[g]) {
      Move move = 0;
      ASSERT_EQ(parseSanMove(rootBlock, move, token.c_str()), 1) << "game " << g + 1 << " " << token;
      std::vector<Move> legal = legalMoves(rootBlock);
      ASSERT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << "game " << g + 1 << " " << token;
      // The games leave out the disambiguation that only a pinned rival asks
      // for; we keep it, and the token (parsed above) still names the move.
      std::string written = token.substr(0, token.find_first_of("+#!?"));
      std::string ours = moveToSan(rootBlock, move);
      if (ours != written) {
        ASSERT_GT(ours.size(), written.size()) << "game " << g + 1 << " " << ours;
        EXPECT_EQ(ours.substr(0, 1) + ours.substr(1 + ours.size() - written.size()), written) << "game " << g + 1;
      }
      ASSERT_EQ(makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE), 1);
      rootBlock.ply = 0;   // as the game loop does after each move
    }
  }
}

class PvTextTest : public MoveTextTest {
 protected:
  // Sets rootBlock's PV; only castling needs its flag, the others are rebuilt from the board.
  static void setPv(std::initializer_list<Move> moves) {
    int n = 0;
    for (Move move : moves) rootBlock.pv[0][n++] = move;
    rootBlock.pvLength[0] = n;
  }
  static Move pvMove(const char* text, Move flags = 0) { return makeMoveWord(sq(text), sq(text + 2), flags); }
};

TEST_F(PvTextTest, CoordinateTextUnderUciAndSanWithChecksOtherwise) {
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FLAG_UCI);
  setPv({pvMove("e2e4"), pvMove("e7e5"), pvMove("g1f3")});
  char line[64] = "info pv";
  appendPvText(line, sizeof line, 6);
  EXPECT_STREQ(line, "info pv e2e4 e7e5 g1f3");

  setUp("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  setPv({pvMove("e1c1", MOVE_CASTLE_LONG), pvMove("e8e7"), pvMove("d1d7")});
  line[0] = '\0';
  appendPvText(line, sizeof line, 6);
  EXPECT_STREQ(line, " O-O-O Ke7 Rd7+");
  setPv({pvMove("a1a8"), pvMove("e8d7"), pvMove("a8a7")});
  line[0] = '\0';
  appendPvText(line, sizeof line, 6);
  EXPECT_STREQ(line, " Ra8+ Kd7 Ra7+");
}

TEST_F(PvTextTest, IllegalMoveCutsThePvAndTheBlockIsRestored) {
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FLAG_UCI);
  const uint64_t key = rootBlock.hashKey;
  const int gamePly = rootBlock.gamePly;
  // Black ignores the check of the queen on h5.
  setPv({pvMove("e2e4"), pvMove("f7f6"), pvMove("d1h5"), pvMove("b8c6"), pvMove("g1f3")});
  char line[64] = "";
  appendPvText(line, sizeof line, 4);
  EXPECT_STREQ(line, " e2e4 f7f6 d1h5");
  EXPECT_EQ(rootBlock.pvLength[0], 3);
  EXPECT_EQ(rootBlock.hashKey, key);
  EXPECT_EQ(rootBlock.gamePly, gamePly);
  EXPECT_EQ(rootBlock.ply, 0);
  EXPECT_EQ(rootBlock.board[sq("e2")], pieceWord(WHITE, PAWN));
  // The rebuilt flags stay in the PV.
  EXPECT_EQ(rootBlock.pv[0][0], makeMoveWord(sq("e2"), sq("e4"), MOVE_PAWN | MOVE_DOUBLE_PUSH));
}

TEST_F(PvTextTest, ShortPvIsExtendedFromTheTable) {
  transMask = (1u << 20) - 4;   // the smallest table; one of another size is made anew
  ASSERT_EQ(allocHashTables(), 1);
  clearHashTables();
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FLAG_UCI);
  // Table moves along e2e4 e7e5 g1f3 g8f6 f3g1 f6g8: the position after f6g8
  // repeats the one after e7e5, whose table move g1f3 is already in the PV.
  const char* line[] = {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"};
  Move moves[6];
  for (int i = 0; i < 6; i++) {
    moves[i] = findMove(line[i]);
    if (i > 0) storeTtExactNormal(rootBlock, 10, moves[i], ttScoreBias);
    ASSERT_TRUE(makeMove(rootBlock, moves[i], -MATE_SCORE, MATE_SCORE));
  }
  for (int i = 0; i < 6; i++) unmakeMove(rootBlock);

  setPv({pvMove("e2e4")});
  char text[128] = "";
  appendPvText(text, sizeof text, 20);
  EXPECT_STREQ(text, " e2e4 e7e5 g1f3 g8f6 f3g1 f6g8");
  EXPECT_EQ(rootBlock.pvLength[0], 6);
  EXPECT_EQ(rootBlock.pv[0][2], moves[2]);
  // Only while the PV is shorter than half the depth.
  setPv({pvMove("e2e4")});
  text[0] = '\0';
  appendPvText(text, sizeof text, 6);
  EXPECT_STREQ(text, " e2e4 e7e5 g1f3");
  // A table move that cannot be played here ends the extension.
  makeMove(rootBlock, moves[0], -MATE_SCORE, MATE_SCORE);
  makeMove(rootBlock, moves[1], -MATE_SCORE, MATE_SCORE);
  storeTtExactNormal(rootBlock, 12, makeMoveWord(sq("g2"), sq("g5"), MOVE_PAWN), ttScoreBias);
  unmakeMove(rootBlock);
  unmakeMove(rootBlock);
  setPv({pvMove("e2e4")});
  text[0] = '\0';
  appendPvText(text, sizeof text, 20);
  EXPECT_STREQ(text, " e2e4 e7e5");
  clearHashTables();
}

// Every PV move is made at ply 0, but the evaluation inside makeMove charges
// a quiet move with the change of the positional score from its parent's,
// read at the ply below: each move after the first must find the previous
// move's score there, as in a search, and the root's score must come back.
TEST_F(PvTextTest, EachMoveOfTheWalkRecordsItsOwnGain) {
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FLAG_UCI);
  const char* line[] = {"e2e4", "e7e5", "g1f3", "b8c6"};
  Move moves[4];
  for (int i = 0; i < 4; i++) {
    moves[i] = findMove(line[i]);
    ASSERT_TRUE(makeMove(rootBlock, moves[i], -MATE_SCORE, MATE_SCORE));
  }
  for (int i = 0; i < 4; i++) unmakeMove(rootBlock);
  const uint32_t movers[4] = {pieceWord(WHITE, PAWN), pieceWord(BLACK, PAWN), pieceWord(WHITE, KNIGHT),
                         pieceWord(BLACK, KNIGHT)};
  auto gains = [&](std::vector<int32_t>& out) {
    out.clear();
    for (int i = 0; i < 4; i++) {
      out.push_back(minGainTable[movers[i]][moves[i] & 0xfff].load());
      out.push_back(maxGainTable[movers[i]][moves[i] & 0xfff].load());
    }
  };

  // The search's way: the root evaluated at ply 0, each move one ply deeper.
  clearGainTables();
  evaluate(rootBlock, -MATE_SCORE, MATE_SCORE);
  const int32_t rootScore = rootBlock.positionalEval[0];
  for (Move move : moves) ASSERT_TRUE(makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE));
  for (int i = 0; i < 4; i++) unmakeMove(rootBlock);
  std::vector<int32_t> searched;
  gains(searched);

  clearGainTables();
  setPv({moves[0], moves[1], moves[2], moves[3]});
  char text[64] = "";
  appendPvText(text, sizeof text, 8);
  EXPECT_STREQ(text, " e2e4 e7e5 g1f3 b8c6");
  std::vector<int32_t> walked;
  gains(walked);
  EXPECT_EQ(walked, searched);
  EXPECT_EQ(rootBlock.positionalEval[0], rootScore);
  clearGainTables();
}

TEST_F(PvTextTest, TextStaysWithinTheBuffer) {
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FLAG_UCI);
  setPv({pvMove("e2e4"), pvMove("e7e5"), pvMove("g1f3"), pvMove("b8c6"), pvMove("f1b5"), pvMove("f6f5")});
  // "pv e2e4 e7e5" needs 13 bytes: with 12 only the first move fits.
  char line[16];
  std::memset(line, '#', sizeof line);
  std::strcpy(line, "pv");
  appendPvText(line, 12, 12);
  EXPECT_STREQ(line, "pv e2e4");
  for (size_t i = 12; i < sizeof line; i++) EXPECT_EQ(line[i], '#');
  // The PV is still checked to its end: f6-f5 moves no man.
  EXPECT_EQ(rootBlock.pvLength[0], 5);
  // A full or unterminated buffer gets nothing.
  std::memset(line, 'x', sizeof line);
  appendPvText(line, 8, 12);
  for (char c : line) EXPECT_EQ(c, 'x');
  appendPvText(line, 0, 12);
}

}  // namespace
