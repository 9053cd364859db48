// Static evaluation. Terms are summed in evaluation units (a pawn of material
// is 7000), white's point of view, as a middlegame and an endgame score that
// the game phase mixes; the mix is scaled towards a draw by the pawns left and
// converted to centipawns. A cheap estimate from the parent's positional score
// and the gain statistics of the last move lets positions far outside the
// window skip the piece terms (lazy exit). Every path but the null-move one
// leaves both attack maps of the ply: make-move takes legality and check from
// them.
#include "eval/evaluate.h"

#include <array>
#include <cstdint>

#include "board/bitboard.h"
#include "eval/evalterms.h"
#include "eval/material.h"
#include "eval/passers.h"
#include "eval/pawns.h"

// Shared by all search threads; relaxed loads and stores, lost updates accepted.
std::atomic<int32_t> minGainTable[GAIN_TABLE_WORDS][GAIN_TABLE_MOVES];
std::atomic<int32_t> maxGainTable[GAIN_TABLE_WORDS][GAIN_TABLE_MOVES];

namespace {

// materialScore counts MATERIAL_PER_CP to the centipawn; in evaluation units
// it is worth MATERIAL_TO_UNITS / MATERIAL_PER_CP as much.
constexpr int32_t MATERIAL_PAWN = 3200;
constexpr int32_t MATERIAL_PER_CP = 32;
constexpr int32_t MATERIAL_TO_UNITS = 70;
// The phase mix is shifted down to the draw scale's range, then turned into centipawns.
constexpr int MIX_SHIFT = 6;
constexpr int32_t CP_NUMERATOR = 29, CP_DENOMINATOR = 32;

// Lazy exit: the margin grows per consecutive lazy step and after a capture
// or promotion, whose positional change the gain tables do not know.
constexpr int LAZY_STEP_MARGIN = 16;
constexpr int LAZY_TACTICAL_MARGIN = 100;
// Gains beyond this move the statistics by one centipawn a time only.
constexpr int32_t GAIN_LIMIT = 500;

constexpr int32_t DOUBLE_THREAT_MG = 960, DOUBLE_THREAT_EG = 1600;
constexpr int DOUBLE_THREAT_COUNT = 2;
constexpr int32_t KBN_STEP_EG = 1024;   // per king step and per attacker in the knight-and-bishop ending

constexpr int PHASE_FULL = 64;          // phase of the full set of pieces
constexpr int32_t DRAW_SCALE_CAP = 100; // the draw scale acts on at most this much of the score

constexpr Bitboard LIGHT_SQUARES = 0x55aa55aa55aa55aaULL;
constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = 0x8080808080808080ULL;

// Ranks 1-4 given, ranks 5-8 mirror them; fileMirrored flips a <-> h.
constexpr SquareTable wingTable(const int32_t (&ranks1to4)[4][8], bool fileMirrored) {
  SquareTable t{};
  for (int s = 0; s < 64; s++) {
    const int rank = s >> 3, file = s & 7;
    t[s] = ranks1to4[rank < 4 ? rank : 7 - rank][fileMirrored ? 7 - file : file];
  }
  return t;
}

constexpr int32_t KING_EG_RANKS[8] = {-4812, -3208, -2406, -1604, -1604, -2406, -3208, -4812};
constexpr int32_t KING_EG_FILES[8] = {0, 1604, 2406, 3208, 3208, 2406, 1604, 0};
constexpr int32_t QUEEN_SIDE_KING_EG[4][8] = {
    {-2406, -1604, -1604, -2406, -3208, -4008, -4812, -5608},
    {-802, 0, 0, -802, -1604, -2406, -3208, -4008},
    {0, 802, 802, 0, -802, -1604, -2406, -3208},
    {802, 1604, 1604, 802, 0, -802, -1604, -2406},
};

// King placement in the endgame: [0] centralise; [1] pawns only on files a-c;
// [2] pawns only on files f-h. White's view; black reads square ^ 56.
constexpr std::array<SquareTable, 3> kingPstEg = {
    rankFileTable(KING_EG_RANKS, KING_EG_FILES),
    wingTable(QUEEN_SIDE_KING_EG, false),
    wingTable(QUEEN_SIDE_KING_EG, true),
};
constexpr int KING_TABLE_CENTRE = 0, KING_TABLE_QUEEN_SIDE = 1, KING_TABLE_KING_SIDE = 2;
constexpr uint8_t FILES_A_TO_E = 0x1f, FILES_D_TO_H = 0xf8;

#ifndef VESK_HANDHELD
// Where the lone king stands against knight and bishop: largest in the
// corners of the bishop's colour (a1 and h8 for a dark-squared bishop; a
// light-squared one reads square ^ 56). a1 first.
constexpr SquareTable cornerDrive = {
    19200, 17920, 16640, 15360, 14080, 12800, 11520, 10240,
    17920, 17280, 16000, 14080, 12800, 10240, 8320,  11520,
    16640, 16000, 14080, 11520, 8960,  7680,  10240, 12800,
    15360, 14080, 11520, 8320,  7040,  8960,  12800, 14080,
    14080, 12800, 8960,  7040,  8320,  11520, 14080, 15360,
    12800, 10240, 7680,  8960,  11520, 14080, 16000, 16640,
    11520, 8320,  10240, 12800, 14080, 16000, 17280, 17920,
    10240, 11520, 12800, 14080, 15360, 16640, 17920, 19200,
};
#endif

// Records before the set-up position do not exist: a FEN set-up starts the
// game history at record 0.
inline int32_t parentLazyCount(const SearchBlock& b) {
  return b.gamePly >= 2 ? b.gameHistory[b.gamePly - 2].lazyCount : 0;
}
inline void setLazyCount(SearchBlock& b, int32_t count) {
  if (b.gamePly >= 1) b.gameHistory[b.gamePly - 1].lazyCount = count;
}

// King, bishop and rook pawns against a king in the queening corner, with
// the bishop of the wrong colour to drive it out: a dead draw.
bool isWrongBishopDraw(const SearchBlock& b, int32_t materialScore) {
  const int side = materialScore >= 1 ? WHITE : BLACK;
  const Bitboard pawns = b.pieceBitboards[side][PAWN];
  const Bitboard bishops = b.pieceBitboards[side][BISHOP];
  const Bitboard defender = squareBit[b.kingSquare[side ^ 1]];
  // Corner squares at the queening square of the a- and h-file, and the squares
  // of the queening square's colour.
  const Bitboard westCorner = side == WHITE ? 0x0303000000000000ULL : 0x0303ULL;
  const Bitboard eastCorner = side == WHITE ? 0xc0c0000000000000ULL : 0xc0c0ULL;
  const Bitboard westColour = side == WHITE ? LIGHT_SQUARES : ~LIGHT_SQUARES;
  const Bitboard eastColour = ~westColour;
  if (!(pawns & ~FILE_A) && (defender & westCorner) && !(bishops & westColour)) return true;
  return !(pawns & ~FILE_H) && (defender & eastCorner) && !(bishops & eastColour);
}

inline std::atomic<int32_t>& minGain(const SearchBlock& b, Move m) {
  return minGainTable[b.board[moveTo(m)]][m & 0xfff];
}
inline std::atomic<int32_t>& maxGain(const SearchBlock& b, Move m) {
  return maxGainTable[b.board[moveTo(m)]][m & 0xfff];
}

// The statistics follow a gain at once within the limits and creep towards
// it by one otherwise, so one odd position cannot spoil them.
void recordGain(const SearchBlock& b, Move m, int32_t gain) {
  std::atomic<int32_t>& high = maxGain(b, m);
  const int32_t highest = high.load(std::memory_order_relaxed);
  if (gain < highest) high.store(highest - 1, std::memory_order_relaxed);
  else if (gain > GAIN_LIMIT) high.store(highest + 1, std::memory_order_relaxed);
  else high.store(gain, std::memory_order_relaxed);

  std::atomic<int32_t>& low = minGain(b, m);
  const int32_t lowest = low.load(std::memory_order_relaxed);
  if (gain > lowest) low.store(lowest + 1, std::memory_order_relaxed);
  else if (gain < -GAIN_LIMIT) low.store(lowest - 1, std::memory_order_relaxed);
  else low.store(gain, std::memory_order_relaxed);
}

}  // namespace

int evaluate(SearchBlock& b, int alpha, int beta) {
  const int ply = b.ply;

  // Step 1: a null move's maker has scored the position and copied the maps.
  if (b.gamePly > 0 && b.gameHistory[b.gamePly - 1].move == 0) return b.gameHistory[b.gamePly - 1].evalAfter;

  // Step 2: material.
  const uint32_t word = materialInfo(b);
  const int32_t materialScore = int8_t(b.materialSignature >> 24) * MATERIAL_PAWN + matImbalance(word);
  const int32_t materialCp = materialScore / MATERIAL_PER_CP;
  const uint32_t flags = matFlags(word);
  const int phase = matPhase(word);

  // Step 3: the wrong-coloured bishop.
  if ((flags & MAT_LONE_BISHOP) && isWrongBishopDraw(b, materialScore)) {
    computeAttackMaps(b);
    setLazyCount(b, parentLazyCount(b) + 1);
    b.positionalEval[ply] = 0;
    return 0;
  }

  // Step 4: lazy exit. The last mover's best and worst gains for this move
  // bound the positional score; the maps still have to be made.
  if (alpha != -MATE_SCORE && ply > 2 && b.gamePly > 0) {
    const Move m = b.gameHistory[b.gamePly - 1].move;
    const int lazy = parentLazyCount(b);
    const int margin = LAZY_STEP_MARGIN * lazy + ((m & (MOVE_CAPTURE | MOVE_PROMOTION)) ? LAZY_TACTICAL_MARGIN : 0);
    const int32_t parent = b.positionalEval[ply - 1];
    const int lastMoverSign = b.sideToMove == WHITE ? -1 : 1;
    const bool whiteToMove = b.sideToMove == WHITE;

    int32_t estimate = parent + lastMoverSign * minGain(b, m).load(std::memory_order_relaxed);
    int score = whiteToMove ? estimate + materialCp : -(estimate + materialCp);
    bool outside = score < alpha - margin;
    if (!outside) {
      estimate = parent + lastMoverSign * maxGain(b, m).load(std::memory_order_relaxed);
      score = whiteToMove ? estimate + materialCp : -(estimate + materialCp);
      outside = score > beta + margin;
    }
    if (outside) {
      setLazyCount(b, lazy + 1);
      b.positionalEval[ply] = estimate;
      computeAttackMaps(b);
      return score;
    }
  }

  // Step 5: pawns.
  PawnHashEntry& pawnEntry = *probePawnHash(b);
  const int32_t materialUnits = materialScore * MATERIAL_TO_UNITS / MATERIAL_PER_CP;
  EvalState st;
  st.mg = materialUnits + pawnEntry.scoreMg;
  st.eg = materialUnits + pawnEntry.scoreEg;
  st.flags = flags;

  // Step 6: the attack maps start with pawns and kings.
  for (int c = WHITE; c <= BLACK; c++) {
    st.pawnAttacks[c] = pawnAttackSet(b, c);
    st.attacks[c] = st.pawnAttacks[c] | kingAttacks[b.kingSquare[c]];
    st.kingAttackTally[c] = (st.pawnAttacks[c] & kingAttacks[b.kingSquare[c ^ 1]]) ? TALLY_ATTACKER : 0;
    st.threatCount[c] = 0;
  }

  // Step 7: pieces.
  evaluatePieces(b, st);
  b.attackMaps[ply][WHITE] = st.attacks[WHITE];
  b.attackMaps[ply][BLACK] = st.attacks[BLACK];

  // Step 8: passed pawns read the finished maps.
  int32_t scores[2] = {st.mg, st.eg};
  evaluatePassedPawns(b, pawnEntry, scores);
  int32_t mg = scores[0], eg = scores[1];

  // Step 9: the kings go where the pawns are.
  const uint8_t pawnFiles = pawnEntry.pawnFileSet[WHITE] | pawnEntry.pawnFileSet[BLACK];
  int kingTable = KING_TABLE_CENTRE;
  if (pawnFiles && !(pawnFiles & FILES_A_TO_E)) kingTable = KING_TABLE_KING_SIDE;
  else if (pawnFiles && !(pawnFiles & FILES_D_TO_H)) kingTable = KING_TABLE_QUEEN_SIDE;
  eg += kingPstEg[kingTable][b.kingSquare[WHITE]] - kingPstEg[kingTable][b.kingSquare[BLACK] ^ 56];

  // Steps 10 and 11: king safety.
  mg += evaluateKingSafety(b, pawnEntry, st, WHITE) - evaluateKingSafety(b, pawnEntry, st, BLACK);

  // Step 12: two threats at once cannot both be parried.
  if (st.threatCount[WHITE] >= DOUBLE_THREAT_COUNT) {
    mg += DOUBLE_THREAT_MG;
    eg += DOUBLE_THREAT_EG;
  }
  if (st.threatCount[BLACK] >= DOUBLE_THREAT_COUNT) {
    mg -= DOUBLE_THREAT_MG;
    eg -= DOUBLE_THREAT_EG;
  }

  // Step 13: special endings.
  const Bitboard whiteBishops = b.pieceBitboards[WHITE][BISHOP], blackBishops = b.pieceBitboards[BLACK][BISHOP];
  const bool whiteBishopLight = (whiteBishops & LIGHT_SQUARES) != 0;
  const bool blackBishopLight = (blackBishops & LIGHT_SQUARES) != 0;
  if ((flags & MAT_OPPOSITE_BISHOPS) && whiteBishopLight != blackBishopLight) {
    mg /= 2;
    eg /= 2;
  } else if (flags & MAT_KBN) {
    // Drive the lone king towards a corner of the bishop's colour, the
    // attacking king close to it. The side with knight and bishop is known
    // from its pieces: the sign of the endgame score would name the lone
    // king's side whenever its pawns outweigh the pieces, and drive the
    // wrong king.
    const int whiteKing = b.kingSquare[WHITE], blackKing = b.kingSquare[BLACK];
    const int kingDistance = squareDistance(whiteKing, blackKing);
    if (b.pieceCount[WHITE][KNIGHT] == 1 && b.pieceCount[WHITE][BISHOP] == 1) {
      eg += KBN_STEP_EG * (2 * tallyCount(st.kingAttackTally[WHITE]) - kingDistance);
#ifndef VESK_HANDHELD
      eg += cornerDrive[whiteBishopLight ? blackKing ^ 56 : blackKing];
#endif
    } else {
      eg += KBN_STEP_EG * (kingDistance - 2 * tallyCount(st.kingAttackTally[BLACK]));
#ifndef VESK_HANDHELD
      eg -= cornerDrive[blackBishopLight ? whiteKing ^ 56 : whiteKing];
#endif
    }
  }

  // Step 14: phase mix; above the full phase (promoted pieces) it extrapolates.
  int32_t s = int32_t((int64_t(phase) * mg + int64_t(PHASE_FULL - phase) * eg) / PHASE_FULL) >> MIX_SHIFT;

  // Step 15: draw scale by the leading side's pawns, then centipawns.
  if (s >= 0) s -= (pawnEntry.drawScale[WHITE] * (s < DRAW_SCALE_CAP ? s : DRAW_SCALE_CAP)) >> 8;
  else s -= (pawnEntry.drawScale[BLACK] * (s > -DRAW_SCALE_CAP ? s : -DRAW_SCALE_CAP)) >> 8;
  const int32_t cp = s * CP_NUMERATOR / CP_DENOMINATOR;

  // Step 16: stores.
  setLazyCount(b, 0);
  b.positionalEval[ply] = cp - materialCp;
  const int result = b.sideToMove == WHITE ? cp : -cp;

  // Step 17: gain statistics of quiet moves, when the parent's positional
  // score was exact.
  if (ply > 0 && b.gamePly > 0) {
    const Move m = b.gameHistory[b.gamePly - 1].move;
    if (!(m & (MOVE_CAPTURE | MOVE_PROMOTION)) && parentLazyCount(b) == 0) {
      const int32_t change = b.positionalEval[ply] - b.positionalEval[ply - 1];
      recordGain(b, m, b.sideToMove == BLACK ? change : -change);
    }
  }
  return result;
}

void clearGainTables() {
  for (int w = 0; w < GAIN_TABLE_WORDS; w++)
    for (int i = 0; i < GAIN_TABLE_MOVES; i++) {
      minGainTable[w][i].store(0, std::memory_order_relaxed);
      maxGainTable[w][i].store(0, std::memory_order_relaxed);
    }
}
