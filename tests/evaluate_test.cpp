// The static evaluation: worked scores, colour symmetry, the draw and lazy
// exits with the attack maps they leave, the gain statistics, and the
// ordering tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "eval/evalterms.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace {

constexpr int FULL = MATE_SCORE;   // window (-FULL, FULL): never lazy

const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class Evaluation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBitboards();
    initRayTables();
  }
  void SetUp() override {
    buildMatInfo();
    ASSERT_NE(matInfo, nullptr);
    ASSERT_EQ(allocPawnHashTables(), 1);
    clearPawnHashTables();
    clearGainTables();
  }

  static SearchBlock& set(const std::string& fen) {
    EXPECT_EQ(setPositionFromFen(fen.c_str()), 1) << fen;
    return rootBlock;
  }
  static int score(const std::string& fen) { return evaluate(set(fen), -FULL, FULL); }

  // The block's material part in centipawns, white's view.
  static int materialCp(const SearchBlock& b) {
    return (int8_t(b.materialSignature >> 24) * 3200 + matImbalance(materialInfo(b))) / 32;
  }

  // The knight, bishop, rook and queen terms alone, on top of the pawn and
  // king attacks, as the evaluation runs them.
  static EvalState pieceTerms(const char* fen) {
    SearchBlock& b = set(fen);
    EvalState st{};
    st.flags = matFlags(materialInfo(b));
    for (int colour = WHITE; colour <= BLACK; colour++) {
      st.pawnAttacks[colour] = pawnAttackSet(b, colour);
      st.attacks[colour] = st.pawnAttacks[colour] | kingAttacks[b.kingSquare[colour]];
    }
    evaluatePieces(b, st);
    return st;
  }

  static void expectMapsFromScratch(SearchBlock& b) {
    const Bitboard white = b.attackMaps[b.ply][WHITE], black = b.attackMaps[b.ply][BLACK];
    computeAttackMaps(b);
    EXPECT_EQ(white, b.attackMaps[b.ply][WHITE]);
    EXPECT_EQ(black, b.attackMaps[b.ply][BLACK]);
  }

  // Places the block three plies into a search, the last move being m: the
  // parent's positional score and lazy count are the caller's to choose.
  static void enterSearch(SearchBlock& b, Move m, int32_t parentEval, int32_t parentLazy) {
    b.ply = 3;
    b.gamePly = 3;
    for (int k = 0; k < 3; k++) b.gameHistory[k] = HistoryRecord{makeMoveWord(8, 16), NO_PIECE, 0, -1, 0, 0, 0, 0, 0, 0};
    b.gameHistory[2].move = m;
    b.gameHistory[1].lazyCount = parentLazy;
    b.positionalEval[2] = parentEval;
  }
};

// Flips a FEN top to bottom with the colours exchanged.
std::string mirrorFen(const std::string& fen) {
  std::string placement = fen.substr(0, fen.find(' '));
  std::string rest = fen.substr(fen.find(' ') + 1);
  std::string ranks[8];
  int r = 0;
  for (char c : placement) {
    if (c == '/') r++;
    else ranks[r] += std::isalpha(uint8_t(c)) ? char(std::isupper(uint8_t(c)) ? std::tolower(c) : std::toupper(c)) : c;
  }
  std::string out;
  for (int i = 7; i >= 0; i--) out += ranks[i] + (i ? "/" : "");
  const char side = rest[0] == 'w' ? 'b' : 'w';
  std::string castling = rest.substr(2, rest.find(' ', 2) - 2), swapped;
  for (char c : std::string("KQkq")) {
    const char from = std::isupper(uint8_t(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    if (castling.find(from) != std::string::npos) swapped += c;
  }
  if (swapped.empty()) swapped = "-";
  return out + " " + side + " " + swapped + " - 0 1";
}

TEST_F(Evaluation, WorkedScores) {
  struct Case {
    const char* fen;
    int expected;
  };
  const Case cases[] = {
      {START_FEN, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
      // Kings only: mg -2814, eg 6416, phase 0, S = 100, less 81 by the
      // pawnless draw scale: 19 x 29 / 32.
      {"k7/8/8/8/4K3/8/8/8 w - - 0 1", 17},
      {"k7/8/8/8/4K3/8/8/8 b - - 0 1", -17},
      // Bishop of the wrong colour with rook pawns, king in the corner.
      {"k7/8/8/8/8/8/P7/K1B5 w - - 0 1", 0},
      {"1k6/P7/8/8/8/8/P7/K1B5 b - - 0 1", 0},
      {"7k/8/8/8/8/8/7P/4KB2 w - - 0 1", 0},
      {"k1b5/p7/8/8/8/8/8/K7 w - - 0 1", 0},
      {"k1b5/8/8/8/8/p7/8/1K6 b - - 0 1", 0},
      {"4kb2/7p/8/8/8/8/8/7K b - - 0 1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(score(c.fen), c.expected) << c.fen;
}

TEST_F(Evaluation, WrongBishopDrawNeedsTheCornerAndOnlyRookPawns) {
  const char* notDrawn[] = {
      "k7/8/8/8/8/8/P7/K2B4 w - - 0 1",    // the light bishop controls a8
      "k7/8/8/8/8/8/PP6/K1B5 w - - 0 1",   // a b-pawn as well
      "8/8/k7/8/8/8/P7/K1B5 w - - 0 1",    // a6 is outside the corner
      "7k/8/8/8/8/8/P7/K1B5 w - - 0 1",    // the h8 corner does not stop an a-pawn
  };
  for (const char* fen : notDrawn) EXPECT_GT(score(fen), 100) << fen;
  EXPECT_EQ(score("8/k7/8/8/8/8/P7/K1B5 w - - 0 1"), 0);
}

TEST_F(Evaluation, ColourMirrorGivesTheSameScore) {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  int tested = 0;
  while (tested < 400) {
    char board[64];
    std::memset(board, 0, sizeof board);
    const int whiteKing = pick(64);
    int blackKing = pick(64);
    if (squareDistance(whiteKing, blackKing) < 2) continue;
    board[whiteKing] = 'K';
    board[blackKing] = 'k';
    auto place = [&](char piece, int count, int lowRank, int highRank) {
      for (int i = 0; i < count; i++) {
        for (int tries = 0; tries < 50; tries++) {
          const int sq = makeSquare(pick(8), lowRank + pick(highRank - lowRank + 1));
          if (!board[sq]) {
            board[sq] = piece;
            break;
          }
        }
      }
    };
    for (int colour = 0; colour < 2; colour++) {
      auto letter = [&](char c) { return colour ? char(std::tolower(c)) : c; };
      place(letter('P'), pick(9), 1, 6);
      place(letter('N'), pick(3), 0, 7);
      place(letter('B'), pick(3), 0, 7);
      place(letter('R'), pick(3), 0, 7);
      place(letter('Q'), pick(5) == 0 ? 2 : pick(2), 0, 7);
    }
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
      int empty = 0;
      for (int file = 0; file < 8; file++) {
        const char c = board[makeSquare(file, rank)];
        if (!c) {
          empty++;
          continue;
        }
        if (empty) fen += char('0' + empty);
        empty = 0;
        fen += c;
      }
      if (empty) fen += char('0' + empty);
      if (rank) fen += '/';
    }
    const bool whiteToMove = pick(2);
    std::string castling;
    if (board[4] == 'K' && board[7] == 'R') castling += 'K';
    if (board[4] == 'K' && board[0] == 'R') castling += 'Q';
    if (board[60] == 'k' && board[63] == 'r') castling += 'k';
    if (board[60] == 'k' && board[56] == 'r') castling += 'q';
    if (castling.empty()) castling = "-";
    fen += std::string(whiteToMove ? " w " : " b ") + castling + " - 0 1";

    // Set-up refuses (with a message) a position whose side not to move is in check.
    testing::internal::CaptureStdout();
    const int legal = setPositionFromFen(fen.c_str());
    testing::internal::GetCapturedStdout();
    if (!legal) continue;
    const int original = evaluate(rootBlock, -FULL, FULL);
    const std::string mirrored = mirrorFen(fen);
    const int flipped = score(mirrored);
    EXPECT_LE(std::abs(original - flipped), 1) << fen << "  /  " << mirrored;
    tested++;
  }
}

TEST_F(Evaluation, FullEvaluationStoresItsSeeds) {
  // White a knight up after Nf3, black to move.
  SearchBlock& b = set("rnbqkb1r/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 0 1");
  enterSearch(b, makeMoveWord(6, 21), 0, 0);
  b.gameHistory[2].lazyCount = 7;
  const int result = evaluate(b, -FULL, FULL);
  EXPECT_EQ(b.gameHistory[2].lazyCount, 0);
  EXPECT_EQ(b.positionalEval[3], -result - materialCp(b));
  expectMapsFromScratch(b);
}

TEST_F(Evaluation, NullMoveReturnsTheStoredScoreAndLeavesTheMaps) {
  SearchBlock& b = set(START_FEN);
  enterSearch(b, 0, 0, 0);
  b.gameHistory[2].evalAfter = -123;
  b.attackMaps[3][WHITE] = b.attackMaps[3][BLACK] = 0x5a;
  EXPECT_EQ(evaluate(b, -FULL, FULL), -123);
  EXPECT_EQ(b.attackMaps[3][WHITE], 0x5aU);
  EXPECT_EQ(b.attackMaps[3][BLACK], 0x5aU);
}

TEST_F(Evaluation, DrawExitCountsALazyStepAndFillsTheMaps) {
  SearchBlock& b = set("k7/8/8/8/8/8/P7/K1B5 b - - 0 1");
  enterSearch(b, makeMoveWord(1, 2), 55, 4);
  b.attackMaps[3][WHITE] = b.attackMaps[3][BLACK] = 0;
  EXPECT_EQ(evaluate(b, -FULL, FULL), 0);
  EXPECT_EQ(b.gameHistory[2].lazyCount, 5);
  EXPECT_EQ(b.positionalEval[3], 0);
  EXPECT_NE(b.attackMaps[3][WHITE], 0U);
  expectMapsFromScratch(b);
}

// After 1.Nf3: the knight's gain statistics bound the positional score.
TEST_F(Evaluation, LazyExitOutsideTheWindowByTheMargin) {
  const std::string fen = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1";
  const Move quiet = makeMoveWord(6, 21);
  const Move capture = quiet | MOVE_CAPTURE;
  struct Case {
    Move move;
    int parentLazy;
    int minGain, maxGain;
    int alpha, beta;
    bool lazy;
    int expected;   // the lazy score, black's view
  };
  // Parent positional score 40 (white's view); black to move, so the
  // estimates are -(40 + gain).
  const Case cases[] = {
      // Upper estimate -(40 + 10) = -50 below alpha.
      {quiet, 0, 10, 60, -49, 0, true, -50},
      {quiet, 0, 10, 60, -50, 0, false, 0},
      // Each lazy step widens the margin by 16, a capture by 100.
      {quiet, 2, 10, 60, -17, 0, true, -50},
      {quiet, 2, 10, 60, -18, 0, false, 0},
      {capture, 1, 10, 60, -33, 0, false, 0},
      {capture, 1, 10, 60, 67, 100, true, -50},
      // Lower estimate -(40 + 60) = -100 above beta.
      {quiet, 0, -300, 60, -400, -101, true, -100},
      {quiet, 0, -300, 60, -400, -100, false, 0},
      // The full window never exits early.
      {quiet, 0, 10, 60, -FULL, -20000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " beta " << c.beta << " lazy " << c.parentLazy);
    clearGainTables();
    SearchBlock& b = set(fen);
    const int full = evaluate(b, -FULL, FULL);
    enterSearch(b, c.move, 40, c.parentLazy);
    const int word = int(b.board[21]);
    minGainTable[word][c.move & 0xfff].store(c.minGain);
    maxGainTable[word][c.move & 0xfff].store(c.maxGain);
    b.attackMaps[3][WHITE] = b.attackMaps[3][BLACK] = 0;
    const int result = evaluate(b, c.alpha, c.beta);
    if (c.lazy) {
      EXPECT_EQ(result, c.expected);
      EXPECT_EQ(b.gameHistory[2].lazyCount, c.parentLazy + 1);
      EXPECT_EQ(b.positionalEval[3], -c.expected);
    } else {
      EXPECT_EQ(result, full);
      EXPECT_EQ(b.gameHistory[2].lazyCount, 0);
    }
    expectMapsFromScratch(b);
  }
}

TEST_F(Evaluation, GainStatisticsFollowQuietMoves) {
  const std::string fen = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1";
  const Move quiet = makeMoveWord(6, 21);
  struct Case {
    Move move;
    int parentLazy;
    int gain;               // white's positional change
    int minBefore, maxBefore;
    int minAfter, maxAfter;
  };
  const Case cases[] = {
      // Within the limits a gain is taken over at once ...
      {quiet, 0, 30, 0, 0, 1, 30},
      {quiet, 0, -30, 0, 0, -30, -1},
      // ... beyond them the statistics creep by one.
      {quiet, 0, 700, 0, 600, 1, 601},
      {quiet, 0, -700, -600, 0, -601, -1},
      // Inside the present range both ends creep inwards.
      {quiet, 0, 20, -100, 100, -99, 99},
      // No statistics after a capture, or when the parent was lazy.
      {quiet | MOVE_CAPTURE, 0, 30, 5, 6, 5, 6},
      {quiet, 1, 30, 5, 6, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain);
    clearGainTables();
    SearchBlock& b = set(fen);
    evaluate(b, -FULL, FULL);
    const int32_t positional = b.positionalEval[0];
    enterSearch(b, c.move, positional - c.gain, c.parentLazy);
    const int word = int(b.board[21]);
    minGainTable[word][c.move & 0xfff].store(c.minBefore);
    maxGainTable[word][c.move & 0xfff].store(c.maxBefore);
    evaluate(b, -FULL, FULL);
    EXPECT_EQ(b.positionalEval[3], positional);
    EXPECT_EQ(minGainTable[word][c.move & 0xfff].load(), c.minAfter);
    EXPECT_EQ(maxGainTable[word][c.move & 0xfff].load(), c.maxAfter);
  }
}

TEST_F(Evaluation, GainIsTheMoversPositionalChange) {
  // Black just played ...Nf6: its gain is white's positional loss.
  SearchBlock& b = set("rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1 2");
  evaluate(b, -FULL, FULL);
  const int32_t positional = b.positionalEval[0];
  const Move m = makeMoveWord(62, 45);
  enterSearch(b, m, positional + 25, 0);
  evaluate(b, -FULL, FULL);
  EXPECT_EQ(maxGainTable[b.board[45]][m & 0xfff].load(), 25);
  EXPECT_EQ(minGainTable[b.board[45]][m & 0xfff].load(), 1);
}

// Right after a set-up the game history is empty: the records before it
// must neither be written nor read (they would lie in the memory before
// gameHistory, here filled with a pattern).
TEST_F(Evaluation, NoHistoryRecordBeforeTheSetUpIsTouched) {
  struct Case {
    const char* fen;
    Move lastMove;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/P7/1PPPPPPP/RNBQKBNR b KQkq - 0 1", makeMoveWord(8, 16, MOVE_PAWN)},
      {"k7/8/8/8/8/8/P7/K1B5 b - - 0 1", makeMoveWord(11, 2)},   // the draw exit
  };
  for (const Case& c : cases) {
    for (int ply = 0; ply <= 1; ply++) {
      SCOPED_TRACE(testing::Message() << c.fen << " ply " << ply);
      SearchBlock& b = set(c.fen);
      b.ply = b.gamePly = ply;
      b.gameHistory[0] = HistoryRecord{c.lastMove, NO_PIECE, 0, -1, 0, 0, 0, 0, 0, 0};
      b.positionalEval[0] = -1000;
      unsigned char* before = reinterpret_cast<unsigned char*>(&b.gameHistory[0]) - 2 * sizeof(HistoryRecord);
      std::memset(before, 0x11, 2 * sizeof(HistoryRecord));
      clearGainTables();
      evaluate(b, -FULL, FULL);
      for (size_t i = 0; i < 2 * sizeof(HistoryRecord); i++) ASSERT_EQ(before[i], 0x11);
      // The set-up position counts as exactly evaluated, so the first
      // move's gain is recorded (1000 and more: one step up).
      const int word = int(b.board[moveTo(c.lastMove)]);
      if (ply == 1 && (c.lastMove & MOVE_PAWN)) {
        EXPECT_EQ(maxGainTable[word][c.lastMove & 0xfff].load(), 1);
      }
    }
  }
}

TEST_F(Evaluation, PhaseAboveTheFullSetExtrapolates) {
  // Three queens and two rooks a side, made of the c- and f-pawns; the kings
  // on h4 and a6: mg -74, eg 728. Phase 80: S = trunc((80 x -74 - 16 x 728)
  // / 64) >> 6 = -5, and trunc(-5 x 29 / 32) = -4 (held at the full phase it
  // would be -1). The better endgame counts against white.
  const std::string fen = "2rqqqr1/pp1pp1pp/k7/8/7K/8/PP1PP1PP/2RQQQR1 w - - 0 1";
  ASSERT_EQ(matPhase(materialInfo(set(fen))), 80);
  EXPECT_EQ(score(fen), -4);
}

// The most material a position may hold, every pawn promoted, against a bare
// king: its balance still fits the signature's signed byte, so the lead counts
// for its side.
TEST_F(Evaluation, MostMaterialAPositionMayHoldIsALead) {
  const std::string fen = "4k3/8/8/8/8/8/QRRBBNNK/QQQQQQQQ w - - 0 1";
  EXPECT_EQ(int8_t(set(fen).materialSignature >> 24), 112);
  EXPECT_GT(score(fen), 5000);
  EXPECT_GT(score(mirrorFen(fen)), 5000);   // black to move there
}

// One black pawn chasing two white pieces is a double threat for black.
TEST_F(Evaluation, ThreatsAreCountedPerSide) {
  struct Case {
    const char* fen;
    int whiteThreats, blackThreats;
  };
  const Case cases[] = {
      {"4k3/8/8/4p3/3N1B2/8/8/4K3 w - - 0 1", 0, 2},
      {"4k3/8/8/4p3/3N4/8/8/4K3 w - - 0 1", 0, 1},
      {"4k3/8/8/4p3/3Q4/8/8/4K3 w - - 0 1", 0, 1},
      // A knight forking rook and queen counts once; a bishop on a rook once more.
      {"4k3/8/2r1q3/8/3N4/8/8/4K3 w - - 0 1", 1, 0},
      {"4k3/8/2r1q3/8/3N4/8/6B1/4K3 w - - 0 1", 2, 0},
      // A rook threatens only a queen, a queen nothing.
      {"4k3/8/8/8/r2Q4/8/8/4K3 w - - 0 1", 0, 1},
      {"4k3/8/8/8/r2R4/8/8/4K3 w - - 0 1", 0, 0},
  };
  for (const Case& c : cases) {
    const EvalState st = pieceTerms(c.fen);
    EXPECT_EQ(st.threatCount[WHITE], c.whiteThreats) << c.fen;
    EXPECT_EQ(st.threatCount[BLACK], c.blackThreats) << c.fen;
  }
}

TEST_F(Evaluation, ShelterValuesAreKeptInThePawnEntry) {
  struct Case {
    const char* fen;
    int queenSide, kingSide, centre;   // white king's
  };
  const Case cases[] = {
      // Unmoved pawns count 1588; no storm from the 7th rank.
      {START_FEN, 1588, 1588, 1588},
      // g3: 2 x 428; a black pawn on h3 storms with 4668.
      {"rnbqkbnr/ppppppp1/8/8/8/6Pp/PPPPPP1P/RNBQKBNR w KQkq - 0 1", 1588, 856 + 4668, 1588},
      // No pawns on a-c: 4 x 2242.
      {"rn1qk3/8/8/8/8/8/3PPPPP/4K3 w - - 0 1", 4 * 2242, 1588, 1588},
  };
  for (const Case& c : cases) {
    SearchBlock& b = set(c.fen);
    evaluate(b, -FULL, FULL);
    const PawnHashEntry& entry = pawnHashTables[0][b.pawnKey & PAWN_HASH_MASK];
    EXPECT_EQ(entry.shelter[WHITE][SHELTER_QUEEN_SIDE], c.queenSide) << c.fen;
    EXPECT_EQ(entry.shelter[WHITE][SHELTER_KING_SIDE], c.kingSide) << c.fen;
    EXPECT_EQ(entry.shelter[WHITE][SHELTER_CENTRE], c.centre) << c.fen;
  }
}

// Knight and bishop against pawns: the lone king is driven to a corner of the
// bishop's colour even while the pawns give the other side the better
// endgame score.
TEST_F(Evaluation, KnightAndBishopSideComesFromThePieces) {
  const std::string dark = "7k/8/8/8/pp1pp1pp/8/8/1NB1K3 w - - 0 1";
  const std::string light = "7k/8/8/8/pp1pp1pp/8/8/1N2KB2 w - - 0 1";
  SearchBlock& b = set(dark);
  ASSERT_TRUE(matFlags(materialInfo(b)) & MAT_KBN);
#ifdef VESK_HANDHELD
  EXPECT_EQ(score(dark), score(light));
#else
  EXPECT_GT(score(dark), score(light) + 50);
#endif
}

TEST_F(Evaluation, FirstRankBishopPenalties) {
  // Middlegame piece score of white, bishop terms only differing between the
  // two positions of each case.
  auto pieceMg = [](const char* fen) { return pieceTerms(fen).mg; };
#if defined(VESK_NO_CHESS960) || defined(VESK_HANDHELD)
  constexpr bool allTerms = false;
#else
  constexpr bool allTerms = true;
#endif
  struct Case {
    const char* with;
    const char* without;
    int all, reduced;   // with - without, full build and vesk32b / handheld
  };
  const Case cases[] = {
      // c1 behind d2 with d3 taken: -3840 everywhere.
      {"4k3/8/8/8/8/3P4/3P4/2B1K3 w - - 0 1", "4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", -3840, -3840},
      {"2b1k3/3p4/3p4/8/8/8/8/4K3 w - - 0 1", "2b1k3/3p4/8/8/8/8/8/4K3 w - - 0 1", 3840, 3840},
      // f1 behind e2 with e3 taken.
      {"4k3/8/8/8/8/4P3/4P3/4KB2 w - - 0 1", "4k3/8/8/8/8/8/4P3/4KB2 w - - 0 1", -3840, -3840},
      // a1 behind b2: b3 taken -7680, else c3 free of own pawns -1920.
      {"4k3/8/8/8/8/1P6/1P6/B3K3 w - - 0 1", "4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", -7680 + 1920, 0},
      // ... else -3840.
      {"4k3/8/8/8/8/2P5/1P6/B3K3 w - - 0 1", "4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", -3840 + 1920, 0},
      // h1 behind g2 with g3 taken.
      {"4k3/8/8/8/8/6P1/6P1/4K2B w - - 0 1", "4k3/8/8/8/8/8/6P1/4K2B w - - 0 1", -7680 + 1920, 0},
      // c1 with d2 and b2 but d3 free: hemmed in, -1920 (against -3840 with d3 taken).
      {"4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1", "4k3/8/8/8/8/3P4/1P1P4/2B1K3 w - - 0 1", -1920 + 3840, 3840},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pieceMg(c.with) - pieceMg(c.without), allTerms ? c.all : c.reduced) << c.with;
  }
}

TEST_F(Evaluation, OrderingTablesMirrorForBlackAndLeaveRooksOut) {
  initOrderPst();
  EXPECT_EQ(orderPst[WHITE][PAWN][makeSquare(4, 1)], -20);
  EXPECT_EQ(orderPst[BLACK][PAWN][makeSquare(4, 6)], -20);
  EXPECT_EQ(orderPst[WHITE][PAWN][makeSquare(3, 6)], 20);
  EXPECT_EQ(orderPst[WHITE][KNIGHT][makeSquare(3, 4)], 12);
  EXPECT_EQ(orderPst[BLACK][KNIGHT][makeSquare(3, 3)], 12);
  EXPECT_EQ(orderPst[WHITE][BISHOP][makeSquare(7, 0)], -4);
  EXPECT_EQ(orderPst[WHITE][QUEEN][makeSquare(0, 4)], -6);
  EXPECT_EQ(orderPst[WHITE][KING][makeSquare(6, 0)], 0);
  EXPECT_EQ(orderPst[BLACK][KING][makeSquare(3, 7)], -8);
  EXPECT_EQ(orderPst[WHITE][KING][makeSquare(4, 5)], -40);
  for (int sq = 0; sq < 64; sq++) {
    EXPECT_EQ(orderPst[WHITE][ROOK][sq], 0);
    EXPECT_EQ(orderPst[BLACK][ROOK][sq], 0);
  }
}

}  // namespace
