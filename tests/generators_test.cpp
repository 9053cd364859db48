// The bitboard generators of the search: captures and promotions, quiet moves
// and bishop promotions in their exact order and scores, and, over the perft
// trees, agreement with the board-walk move list once make-move has filtered
// both.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/captures.h"
#include "board/checks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "eval/evaluate.h"
#include "frontend/settings.h"
#include "tests/engine_tables.h"
#include "tests/move_helpers.h"
#include "tests/perft_suite.h"

namespace {

// Coordinate text of a move word, independent of the move-text writers.
std::string coordinates(Move move) {
  std::string text = {char('a' + fileOf(moveFrom(move))), char('1' + rankOf(moveFrom(move))),
                      char('a' + fileOf(moveTo(move))), char('1' + rankOf(moveTo(move)))};
  if (move & MOVE_PROMOTION) text += "?nbrq"[movePromotion(move)];
  return text;
}

std::vector<MoveEntry> plyList(const SearchBlock& block) {
  return {block.moveStack + block.listStart[block.ply], block.moveStack + block.listStart[block.ply + 1]};
}

std::vector<std::string> listTexts(const SearchBlock& block) {
  std::vector<std::string> texts;
  for (const MoveEntry& entry : plyList(block)) texts.push_back(coordinates(entry.move));
  return texts;
}

Bitboard enemyMen(const SearchBlock& block) {
  return block.occupiedBy[block.otherSide] & ~squareBit[block.kingSquare[block.otherSide]];
}

// The moves of the ply's list that makeMove accepts, sorted.
std::vector<Move> legalOfList(SearchBlock& block) {
  std::vector<Move> legal;
  for (const MoveEntry& entry : plyList(block)) {
    if (!makeMove(block, entry.move, -MATE_SCORE, MATE_SCORE)) continue;
    unmakeMove(block);
    legal.push_back(entry.move);
  }
  std::sort(legal.begin(), legal.end());
  return legal;
}

// Legal moves from the board-walk list (evasions when in check).
std::vector<Move> legalMoves(SearchBlock& block, int withBishops) {
  generateMoveList(block, withBishops);
  return legalOfList(block);
}

// Captures with every under-promotion, then quiet moves, as one list of the ply.
void generateSearchMoves(SearchBlock& block, int withBishops) {
  const uint32_t start = block.listStart[block.ply];
  generateCaptures(block, enemyMen(block), 1, withBishops);
  block.listStart[block.ply] = block.listStart[block.ply + 1];
  generateQuietMoves(block);
  block.listStart[block.ply] = start;
}

// The moves of one sorted list missing from another, as text.
std::string missing(const std::vector<Move>& from, const std::vector<Move>& in) {
  std::string text;
  for (Move move : from)
    if (!std::binary_search(in.begin(), in.end(), move)) text += coordinates(move) + " ";
  return text;
}


// Calls visit at every node of the legal tree below rootBlock down to depth plies.
void walkTree(int depth, const std::function<void(SearchBlock&)>& visit) {
  SearchBlock& block = rootBlock;
  visit(block);
  if (depth == 0) return;
  for (Move move : legalMoves(block, 0)) {
    ASSERT_TRUE(makeMove(block, move, -MATE_SCORE, MATE_SCORE));
    walkTree(depth - 1, visit);
    unmakeMove(block);
  }
}

// Sorted move words of the ply's list.
std::vector<Move> listedMoves(const SearchBlock& block) {
  std::vector<Move> moves;
  for (const MoveEntry& entry : plyList(block)) moves.push_back(entry.move);
  std::sort(moves.begin(), moves.end());
  return moves;
}

// Every move of the ply's list is a generated move with its exact flags,
// captures only men in targets, and gives check once made (when legal).
void expectChecking(SearchBlock& block, const std::vector<Move>& pseudo, Bitboard targets, const char* generator) {
  for (const MoveEntry& entry : plyList(block)) {
    Move move = entry.move;
    ASSERT_TRUE(std::binary_search(pseudo.begin(), pseudo.end(), move)) << generator << " " << coordinates(move);
    if (move & MOVE_CAPTURE) {
      EXPECT_TRUE(targets & squareBit[moveTo(move)]) << generator << " " << coordinates(move);
    }
    if (!makeMove(block, move, -MATE_SCORE, MATE_SCORE)) continue;
    EXPECT_TRUE(isInCheck(block)) << generator << " " << coordinates(move);
    unmakeMove(block);
  }
}

// Checks of both checking generators for three kinds of targets, and the gain
// quiets with every gain passing: all legal quiet moves but the direct checks by pieces.
void expectChecksAndGainQuiets(SearchBlock& block) {
  generateSearchMoves(block, 0);
  const std::vector<Move> pseudo = listedMoves(block);
  const Bitboard targetSets[] = {0, enemyMen(block), block.pieceBitboards[block.otherSide][PAWN]};
  for (Bitboard targets : targetSets) {
    generateChecks(block, targets, 0, 0);
    expectChecking(block, pseudo, targets, "generateChecks");
    generateForcingChecks(block, targets, block.attackMaps[block.ply][block.sideToMove]);
    expectChecking(block, pseudo, targets, "generateForcingChecks");
  }

  generateGainQuiets(block, INT32_MIN);
  const std::vector<Move> gain = listedMoves(block);
  for (Move move : gain) {
    ASSERT_TRUE(std::binary_search(pseudo.begin(), pseudo.end(), move)) << coordinates(move);
    EXPECT_FALSE(move & (MOVE_CAPTURE | MOVE_PROMOTION | MOVE_CASTLE)) << coordinates(move);
  }
  generateSearchMoves(block, 0);
  for (Move move : legalOfList(block)) {
    if ((move & (MOVE_CAPTURE | MOVE_PROMOTION | MOVE_CASTLE)) || std::binary_search(gain.begin(), gain.end(), move))
      continue;
    int type = typeOfWord(block.board[moveFrom(move)]);
    EXPECT_TRUE(type >= KNIGHT && type <= QUEEN) << coordinates(move);
    ASSERT_TRUE(makeMove(block, move, -MATE_SCORE, MATE_SCORE));
    EXPECT_TRUE(isInCheck(block)) << "left out " << coordinates(move);
    unmakeMove(block);
  }
}

class GeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initEngineTables(); }
  void SetUp() override { engineFlags = FLAG_XBOARD | FLAG_POST; }
  static void setUp(const char* fen) {
    ASSERT_EQ(setPositionFromFen(fen), 1) << fen;
    computeAttackMaps(rootBlock);
  }
};

// Positions full of men between a slider and the enemy king, for the discovered checks.
const char* const DISCOVERY_FENS[] = {
    "3k4/8/8/3B4/8/8/8/3R2K1 w - - 0 1",           // bishop on the rook's file
    "8/8/8/R2P2k1/8/8/8/4K3 w - - 0 1",            // pawn on the rook's rank
    "8/6k1/8/8/3P4/8/1B6/4K3 w - - 0 1",           // pawn on the bishop's diagonal
    "4k3/8/8/3p1p2/4P3/8/8/4R1K1 w - - 0 1",       // pawn on the rook's file
    "3k4/8/8/8/8/8/3K4/3R4 w - - 0 1",             // own king in the way
    "4r2k/8/8/4n3/8/8/8/4K3 b - - 0 1",            // black knight on the rook's file
    "7k/6r1/8/4b3/3N4/2Q5/8/K2R4 w - - 0 1",       // an enemy blocker
    "q3k3/1p6/8/8/4R3/8/8/B3K2R b K - 0 1",        // black to move, white batteries
    "2kr3r/ppp2ppp/2n5/2bNp1B1/2B1P1b1/3P1N2/PPP2PPP/R2QK2R w KQ - 0 1",
};

TEST_F(GeneratorTest, SearchGeneratorsMatchTheLegalMovesAndGiveCheckOverGameTrees) {
  std::vector<std::string> fens = perftSuiteFens();
  ASSERT_FALSE(fens.empty());
  fens.insert(fens.end(), std::begin(DISCOVERY_FENS), std::end(DISCOVERY_FENS));
  long nodes = 0;
  for (const std::string& fen : fens) {
    setUp(fen.c_str());
    walkTree(2, [&](SearchBlock& block) {
      nodes++;
      // Bishop promotions come with both lists only when asked for.
      for (int withBishops = 0; withBishops <= 1; withBishops++) {
        std::vector<Move> expected = legalMoves(block, withBishops);
        generateSearchMoves(block, withBishops);
        std::vector<Move> generated = legalOfList(block);
        ASSERT_EQ(generated, expected) << fen << " at ply " << block.ply << ": extra " << missing(generated, expected)
                                       << " missing " << missing(expected, generated);
        // Each move once.
        ASSERT_TRUE(std::adjacent_find(generated.begin(), generated.end()) == generated.end()) << fen;
      }
      if (!isInCheck(block)) expectChecksAndGainQuiets(block);
    });
  }
  EXPECT_GT(nodes, 1000);
}

TEST_F(GeneratorTest, BishopPromotionsComeWithTheOtherUnderPromotionsWhenAskedFor) {
  setUp("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  generateCaptures(rootBlock, enemyMen(rootBlock), 1, 1);
  EXPECT_EQ(listTexts(rootBlock),
            (std::vector<std::string>{"b7b8q", "b7b8n", "b7b8r", "b7b8b", "b7a8q", "b7a8n", "b7a8r", "b7a8b"}));
  generateCaptures(rootBlock, enemyMen(rootBlock), 0, 1);
  EXPECT_EQ(listTexts(rootBlock), (std::vector<std::string>{"b7b8q", "b7a8q"}));
}

TEST_F(GeneratorTest, PromotionsInOrderWithTheirScores) {
  struct Case {
    const char* fen;
    std::vector<std::string> moves;
    std::vector<uint32_t> scores;
  } cases[] = {
      {"r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       {"b7b8q", "b7b8n", "b7b8r", "b7a8q", "b7a8n", "b7a8r", "b7c8q", "b7c8n", "b7c8r"},
       {0x2000000F, 0x20000000, 0x20000000, 0x20000000 | 46, 0x20000001, 0x20000001, 0x20000000 | 46,
        0x20000001, 0x20000001}},
      // The same for black, mirrored.
      {"4k3/8/8/8/8/8/1p6/R1R1K3 b - - 0 1",
       {"b2b1q", "b2b1n", "b2b1r", "b2a1q", "b2a1n", "b2a1r", "b2c1q", "b2c1n", "b2c1r"},
       {0x2000000F, 0x20000000, 0x20000000, 0x20000000 | 46, 0x20000001, 0x20000001, 0x20000000 | 46,
        0x20000001, 0x20000001}},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    generateCaptures(rootBlock, enemyMen(rootBlock), 1, 0);
    EXPECT_EQ(listTexts(rootBlock), c.moves) << c.fen;
    std::vector<uint32_t> scores;
    for (const MoveEntry& entry : plyList(rootBlock)) scores.push_back(entry.score);
    EXPECT_EQ(scores, c.scores) << c.fen;
  }
}

TEST_F(GeneratorTest, UnderPromotionsOnlyWhenAskedOrGivingCheckByKnight) {
  struct Case {
    const char* fen;
    Bitboard targets;
    std::vector<std::string> tail;   // the last moves of the list
  } cases[] = {
      // A knight on g8 attacks h6: the knight promotion comes with the queen's.
      {"8/6P1/7k/8/8/8/8/K7 w - - 0 1", 0, {"g7g8q", "g7g8n"}},
      {"4k3/6P1/8/8/8/8/8/K7 w - - 0 1", 0, {"g7g8q"}},
      {"8/8/8/8/8/k7/1p6/7K b - - 0 1", 0, {"b2b1q"}},
      // Black's knight on d1 attacks the king on e3.
      {"k7/8/8/8/8/4K3/3p4/8 b - - 0 1", 0, {"d2d1q", "d2d1n"}},
      // A capture promotion needs its victim in targets; the knight checks from f8.
      {"4nn2/6P1/7k/8/8/8/8/K7 w - - 0 1", 0, {"g7g8q", "g7g8n"}},
      {"4nn2/6P1/7k/8/8/8/8/K7 w - - 0 1", squareBit[61], {"g7g8q", "g7g8n", "g7f8q"}},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    generateCaptures(rootBlock, c.targets, 0, 0);
    std::vector<std::string> texts = listTexts(rootBlock);
    ASSERT_GE(texts.size(), c.tail.size()) << c.fen;
    EXPECT_EQ(std::vector<std::string>(texts.end() - c.tail.size(), texts.end()), c.tail) << c.fen;
    EXPECT_EQ(texts.size(), c.tail.size()) << c.fen;
  }
}

TEST_F(GeneratorTest, CaptureOrderAndTargets) {
  struct Case {
    const char* fen;
    Bitboard targets;   // ~0: every enemy man but the king
    std::vector<std::string> moves;
  } cases[] = {
      // Pawn captures towards the a-file, then the h-file, each by target square;
      // then knights, bishops, rooks, queens and the king.
      {"7k/8/8/p1pp1p2/1P2P3/2NQ3B/8/R5K1 w - - 0 1",
       ~0ULL,
       {"b4a5", "e4d5", "b4c5", "e4f5", "c3d5", "h3f5", "a1a5", "d3d5"}},
      // Without targets only the pawn captures that give check remain.
      {"8/1k6/2p1n3/3P4/8/8/8/4K3 w - - 0 1", 0, {"d5c6"}},
      {"8/1k6/2p1n3/3P4/8/8/8/4K3 w - - 0 1", ~0ULL, {"d5c6", "d5e6"}},
      // En passant whatever the targets, the capturer on the h-file side first.
      {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", 0, {"e5d6", "c5d6"}},
      {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1", 0, {"e4d3", "c4d3"}},
      // Black pawn captures mirrored: towards the a-file first.
      {"4k3/8/8/3p1p2/2P1P3/8/8/4K3 b - - 0 1", ~0ULL, {"d5c4", "f5e4", "d5e4"}},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    Bitboard targets = c.targets == ~0ULL ? enemyMen(rootBlock) : c.targets;
    generateCaptures(rootBlock, targets, 0, 0);
    EXPECT_EQ(listTexts(rootBlock), c.moves) << c.fen;
  }
  // Scores: most valuable victim, least valuable attacker; en passant as pawn takes pawn.
  setUp("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  generateCaptures(rootBlock, 0, 0, 0);
  EXPECT_EQ(plyList(rootBlock)[0].score, 0x20000016u);
  setUp("4k3/8/8/3q4/2P5/8/8/3RK3 w - - 0 1");
  generateCaptures(rootBlock, enemyMen(rootBlock), 0, 0);
  ASSERT_EQ(listTexts(rootBlock), (std::vector<std::string>{"c4d5", "d1d5"}));
  EXPECT_EQ(plyList(rootBlock)[0].score, 0x20000000u | 54);
  EXPECT_EQ(plyList(rootBlock)[1].score, 0x20000000u | 51);
}

TEST_F(GeneratorTest, QuietMovesInOrder) {
  struct Case {
    const char* fen;
    std::vector<std::string> moves;
  } cases[] = {
      // Castling (short first), pushes with the double step first, knights,
      // queens, bishops, rooks, then king steps that are not attacked.
      {"4k3/8/8/8/8/1p6/1P1P3r/R3K2R w KQ - 0 1",
       {"e1g1", "e1c1", "d2d4", "d2d3", "a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6",
        "a1a7", "a1a8", "h1f1", "h1g1", "e1d1", "e1f1"}},
      // Castling is listed although the king crosses an attacked square.
      {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", {"e1g1", "h1f1", "h1g1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6",
                                            "h1h7", "h1h8", "e1d1"}},
      // Black mirrored: castling to g8 and c8, pushes from the seventh rank.
      {"r3k3/3p4/8/8/8/8/8/4K3 b q - 0 1", {"e8c8", "d7d5", "d7d6", "a8a1", "a8a2", "a8a3", "a8a4", "a8a5",
                                            "a8a6", "a8a7", "a8b8", "a8c8", "a8d8", "e8e7", "e8f7", "e8d8",
                                            "e8f8"}},
      // No promotion and no capture among the quiet moves.
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    generateQuietMoves(rootBlock);
    EXPECT_EQ(listTexts(rootBlock), c.moves) << c.fen;
  }
}

TEST_F(GeneratorTest, BishopPromotions) {
  setUp("r1r1k3/1P4P1/8/8/8/8/8/4K3 w - - 0 1");
  generateBishopPromotions(rootBlock);
  EXPECT_EQ(listTexts(rootBlock), (std::vector<std::string>{"b7b8b", "b7a8b", "b7c8b", "g7g8b"}));
  std::vector<uint32_t> scores;
  for (const MoveEntry& entry : plyList(rootBlock)) scores.push_back(entry.score);
  EXPECT_EQ(scores, (std::vector<uint32_t>{0x20000000, 0x20000001, 0x20000001, 0x20000000}));
  setUp("4k3/8/8/8/8/8/1p6/4K3 b - - 0 1");
  generateBishopPromotions(rootBlock);
  EXPECT_EQ(listTexts(rootBlock), (std::vector<std::string>{"b2b1b"}));
  setUp("4k3/8/1P6/8/8/8/8/4K3 w - - 0 1");
  generateBishopPromotions(rootBlock);
  EXPECT_TRUE(listTexts(rootBlock).empty());
}

}  // namespace
