// Pawn structure scores, the file sets and draw scale of a pawn hash entry,
// the per-thread pawn hash, and colour symmetry of all pawn terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "eval/passers.h"
#include "eval/pawns.h"

namespace {

// Middlegame piece-square values of a pawn on the d or e file, ranks 2 to 5:
// the build without Chess960 has its own.
#if defined(VESK_NO_CHESS960) || defined(VESK_HANDHELD)
constexpr int CENTRE_PST_MG[4] = {-384, 128, 640, 768};
#else
constexpr int CENTRE_PST_MG[4] = {-1024, 0, 1024, 1152};
#endif

class PawnStructure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBitboards();
    initRayTables();
    ASSERT_EQ(allocPawnHashTables(), 1);
    clearPawnHashTables();
  }
  static void TearDownTestSuite() { freePawnHashTables(); }

  static PawnHashEntry freshEntry(const char* fen) {
    EXPECT_EQ(setPositionFromFen(fen), 1) << fen;
    PawnHashEntry entry = {};
    evaluatePawnStructure(rootBlock, entry);
    return entry;
  }
};

// The same position with colours swapped: ranks reversed, letter case and
// side to move swapped (castling and en passant are left out).
std::string mirrorFen(const std::string& fen) {
  const size_t end = fen.find(' ');
  std::string placement = fen.substr(0, end), mirrored;
  for (size_t start = 0; start <= placement.size();) {
    size_t slash = placement.find('/', start);
    if (slash == std::string::npos) slash = placement.size();
    mirrored = placement.substr(start, slash - start) + (mirrored.empty() ? "" : "/") + mirrored;
    start = slash + 1;
  }
  std::transform(mirrored.begin(), mirrored.end(), mirrored.begin(), [](char c) {
    return char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  });
  return mirrored + (fen[end + 1] == 'w' ? " b - - 0 1" : " w - - 0 1");
}

TEST_F(PawnStructure, WorkedPositions) {
  struct Case {
    const char* fen;
    int mg, eg;
    int passed[2], candidates[2], fileSet[2], drawScale[2];
  };
  const Case cases[] = {
      // No pawns: nothing but the pawnless draw scale.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, {0, 0}, {0, 0}, {0, 0}, {208, 208}},
      // A lone a2 pawn: passed, isolated on an open file, no candidate bonus.
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", -768 - 1846, 576 - 648, {1, 0}, {0, 0}, {1, 0}, {160, 208}},
      // Doubled isolated c-pawns: the rear one has a pawn ahead, both are doubled.
      {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", -158 - 1846, 128 - 2 * 648 - 2 * 316, {4, 0}, {0, 0}, {4, 0},
       {160, 208}},
      // A lone e3 pawn.
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", CENTRE_PST_MG[1] - 1846, -64 - 648, {16, 0}, {0, 0}, {16, 0},
       {160, 208}},
      // d2 is backward: e4 attacks its stop square and c3 stands too far up.
      {"6k1/8/8/8/4p3/2P5/3P4/6K1 w - - 0 1", (CENTRE_PST_MG[0] - 1744) - (CENTRE_PST_MG[3] - 1846),
       (-192 - 594 + 128) - (192 - 648), {4, 0}, {0, 0}, {12, 16}, {128, 160}},
      // d2 is backward: e5 controls d4 and no white pawn stands on c3 or e3.
      {"6k1/8/8/4p3/2P5/8/3P4/6K1 w - - 0 1", (CENTRE_PST_MG[0] - 1744) - (CENTRE_PST_MG[2] - 1846),
       (-192 - 594 + 256) - (64 - 648), {4, 0}, {0, 0}, {12, 16}, {128, 160}},
      // c4 is a held-back candidate with b3 against d5, and earns the candidate bonus.
      {"6k1/8/8/3p4/2P5/1P6/8/6K1 w - - 0 1", (-384 + 764) - (CENTRE_PST_MG[2] - 1846),
       (320 + 256 + 362) - (64 - 648), {2, 0}, {4, 0}, {6, 8}, {128, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const PawnHashEntry e = freshEntry(c.fen);
    EXPECT_EQ(e.scoreMg, c.mg);
    EXPECT_EQ(e.scoreEg, c.eg);
    for (int colour : {WHITE, BLACK}) {
      EXPECT_EQ(e.passedFiles[colour], c.passed[colour]);
      EXPECT_EQ(e.candidateFiles[colour], c.candidates[colour]);
      EXPECT_EQ(e.pawnFileSet[colour], c.fileSet[colour]);
      EXPECT_EQ(e.drawScale[colour], c.drawScale[colour]);
    }
  }
}

TEST_F(PawnStructure, DrawScaleFollowsCountAndSpread) {
  struct Case {
    const char* fen;
    int white, black;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/2P2P2/4K3 w - - 0 1", 112, 208},            // two pawns three files apart
      {"4k3/8/8/8/8/8/P2P3P/4K3 w - - 0 1", 56, 208},             // three pawns across the board
      {"4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", 64, 208},             // four pawns on a-d
      {"4k3/8/8/8/8/8/PPPPP3/4K3 w - - 0 1", 0, 208},             // five pawns on a-e
      {"4k3/4p3/4p3/8/8/8/8/4K3 w - - 0 1", 208, 160},            // doubled pawns: spread 0
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const PawnHashEntry e = freshEntry(c.fen);
    EXPECT_EQ(e.drawScale[WHITE], c.white);
    EXPECT_EQ(e.drawScale[BLACK], c.black);
  }
}

TEST_F(PawnStructure, HashHitMatchesFreshComputationAndKeepsShelter) {
  const char* fen = "r1bqk2r/pp3ppp/2n1p3/3p4/1b1P4/2N1PN2/PP3PPP/R2QKB1R w KQkq - 0 1";
  ASSERT_EQ(setPositionFromFen(fen), 1);
  PawnHashEntry* entry = probePawnHash(rootBlock);
  EXPECT_EQ(entry, &pawnHashTables[0][rootBlock.pawnKey & PAWN_HASH_MASK]);
  EXPECT_EQ(entry->pawnKey, rootBlock.pawnKey);
  EXPECT_EQ(entry->shelter[BLACK][SHELTER_CENTRE], SHELTER_UNKNOWN);
  entry->shelter[WHITE][SHELTER_KING_SIDE] = 1234;

  // Same pawns, other pieces: the stored entry is reused unchanged.
  ASSERT_EQ(setPositionFromFen("4k3/pp3ppp/4p3/3p4/3P4/4P3/PP3PPP/4K3 b - - 0 1"), 1);
  const PawnHashEntry fresh = freshEntry("4k3/pp3ppp/4p3/3p4/3P4/4P3/PP3PPP/4K3 b - - 0 1");
  const PawnHashEntry* hit = probePawnHash(rootBlock);
  EXPECT_EQ(hit, entry);
  EXPECT_EQ(hit->shelter[WHITE][SHELTER_KING_SIDE], 1234);
  EXPECT_EQ(hit->scoreMg, fresh.scoreMg);
  EXPECT_EQ(hit->scoreEg, fresh.scoreEg);
  for (int colour : {WHITE, BLACK}) {
    EXPECT_EQ(hit->passedFiles[colour], fresh.passedFiles[colour]);
    EXPECT_EQ(hit->candidateFiles[colour], fresh.candidateFiles[colour]);
    EXPECT_EQ(hit->pawnFileSet[colour], fresh.pawnFileSet[colour]);
    EXPECT_EQ(hit->drawScale[colour], fresh.drawScale[colour]);
  }

  // Another configuration on the same slot takes the entry over.
  SearchBlock& block = rootBlock;
  const uint64_t savedKey = block.pawnKey;
  block.pawnKey ^= uint64_t(1) << 40;
  const PawnHashEntry* replaced = probePawnHash(block);
  EXPECT_EQ(replaced, entry);
  EXPECT_EQ(replaced->pawnKey, block.pawnKey);
  EXPECT_EQ(replaced->shelter[WHITE][SHELTER_KING_SIDE], SHELTER_UNKNOWN);

  // Each thread has its own table.
  block.ownerThread = 5;
  EXPECT_EQ(probePawnHash(block), &pawnHashTables[5][block.pawnKey & PAWN_HASH_MASK]);
  block.ownerThread = 0;
  block.pawnKey = savedKey;
}

TEST_F(PawnStructure, ClearingEmptiesEveryTable) {
  ASSERT_EQ(setPositionFromFen("4k3/8/8/8/8/8/P7/4K3 w - - 0 1"), 1);
  probePawnHash(rootBlock);
  clearPawnHashTables();
  for (const PawnHashEntry* table : pawnHashTables) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table);
    EXPECT_TRUE(std::all_of(bytes, bytes + PAWN_HASH_ENTRIES * sizeof(PawnHashEntry),
                            [](unsigned char b) { return b == 0xFF; }));
  }
}

TEST(PawnHashTables, FreeingTwiceIsSafeAndAllocationRestoresAll) {
  ASSERT_EQ(allocPawnHashTables(), 1);
  freePawnHashTables();
  freePawnHashTables();
  for (const PawnHashEntry* table : pawnHashTables) EXPECT_EQ(table, nullptr);
  ASSERT_EQ(allocPawnHashTables(), 1);
  for (const PawnHashEntry* table : pawnHashTables) EXPECT_NE(table, nullptr);
  freePawnHashTables();
}

// Swapping the colours negates every pawn term and swaps the per-colour fields.
TEST_F(PawnStructure, ColourMirrorNegatesPawnAndPasserScores) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
      "r1bqk2r/pp3ppp/2n1p3/3p4/1b1P4/2N1PN2/PP3PPP/R2QKB1R w - - 0 1",
      "6k1/8/8/3p4/2P5/1P6/8/6K1 w - - 0 1",
      "8/5pk1/1p4p1/pP1p3p/P2P3P/6P1/5PK1/8 b - - 0 1",
      "8/2p5/1p1p4/1P1P1k2/2P5/5K2/8/8 w - - 0 1",
      "4k3/1p4pp/8/2P5/p7/8/6PP/4K3 b - - 0 1",
      "k7/8/4P3/8/8/8/8/7K b - - 0 1",
      "6K1/8/8/p7/8/8/4P3/7k w - - 0 1",
      "k7/8/6PP/8/8/8/1r6/2K5 b - - 0 1",
      "8/8/4k3/pp6/3PP3/1K6/8/8 w - - 0 1",
      "4K3/8/8/7P/p7/8/8/3k4 w - - 0 1",
      "8/8/1k6/8/P2p3P/8/4K3/8 b - - 0 1",
  };
  for (const char* fen : fens) {
    const std::string mirrored = mirrorFen(fen);
    SCOPED_TRACE(std::string(fen) + "  /  " + mirrored);
    int32_t scores[2] = {0, 0}, mirroredScores[2] = {0, 0};
    const PawnHashEntry e = freshEntry(fen);
    evaluatePassedPawns(rootBlock, e, scores);
    const PawnHashEntry m = freshEntry(mirrored.c_str());
    evaluatePassedPawns(rootBlock, m, mirroredScores);

    EXPECT_EQ(m.scoreMg, -e.scoreMg);
    EXPECT_EQ(m.scoreEg, -e.scoreEg);
    EXPECT_EQ(mirroredScores[0], -scores[0]);
    EXPECT_EQ(mirroredScores[1], -scores[1]);
    for (int colour : {WHITE, BLACK}) {
      EXPECT_EQ(m.passedFiles[colour], e.passedFiles[colour ^ 1]);
      EXPECT_EQ(m.candidateFiles[colour], e.candidateFiles[colour ^ 1]);
      EXPECT_EQ(m.pawnFileSet[colour], e.pawnFileSet[colour ^ 1]);
      EXPECT_EQ(m.drawScale[colour], e.drawScale[colour ^ 1]);
    }
  }
}

}  // namespace
