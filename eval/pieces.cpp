// Knight, bishop, rook and queen terms: piece-square values, mobility, attack
// on the enemy king and guard of the own king, attacks on loose men and heavy
// pieces, pieces chased by pawns, lines to the enemy king, and the patterns
// of each kind (bishops hemmed in on their first rank or trapped on the rim,
// rooks on open files, on the seventh or shut in by their king, queens on the
// seventh). Both colours run the same code on relative squares (black's with
// the board flipped top to bottom), so every term is the mirror of white's.
#include "eval/evalterms.h"

#include "eval/material.h"

namespace {

// Rows a-d, rank 1 first; files e-h mirror d-a.
constexpr SquareTable halfBoardTable(const int32_t (&rows)[8][4]) {
  SquareTable t{};
  for (int s = 0; s < 64; s++) {
    const int file = s & 7;
    t[s] = rows[s >> 3][file < 4 ? file : 7 - file];
  }
  return t;
}

constexpr int32_t KNIGHT_PST_MG_ROWS[8][4] = {
    {-6984, -5596, -4208, -3514}, {-4880, -3492, -2104, -1410}, {-2776, -1388, 0, 694},
    {-1366, 22, 1410, 2104},      {-650, 738, 2126, 2820},      {-628, 760, 2148, 2842},
    {-2732, -1344, 44, 738},      {-11236, -3448, -2060, -1366},
};
constexpr int32_t BISHOP_PST_MG_ROWS[8][4] = {
    {-1510, -1678, -1384, -1090}, {-1176, 168, -294, 0}, {-882, -294, 756, 294}, {-588, 0, 294, 1344},
    {-588, 0, 294, 1344},         {-882, -294, 756, 294}, {-1176, 168, -294, 0}, {-1008, -1176, -882, -588},
};
constexpr int32_t NONE_BY_LINE[8] = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr int32_t KNIGHT_EG_RANKS[8] = {-896, -672, -448, -336, -336, -448, -672, -896};
constexpr int32_t KNIGHT_EG_FILES[8] = {0, 224, 448, 560, 560, 448, 224, 0};
constexpr int32_t BISHOP_EG_RANKS[8] = {-588, -392, -294, -196, -196, -294, -392, -588};
constexpr int32_t BISHOP_EG_FILES[8] = {0, 196, 294, 392, 392, 294, 196, 0};
constexpr int32_t ROOK_MG_FILES[8] = {-416, -208, 0, 208, 208, 0, -208, -416};
constexpr int32_t QUEEN_MG_RANKS[8] = {-1578, -784, -588, -392, -392, -588, -784, -1176};
constexpr int32_t QUEEN_MG_FILES[8] = {0, 392, 588, 784, 784, 588, 392, 0};
constexpr int32_t QUEEN_EG_RANKS[8] = {-1296, -864, -648, -432, -432, -648, -864, -1296};
constexpr int32_t QUEEN_EG_FILES[8] = {0, 432, 648, 864, 864, 648, 432, 0};

// White's view, a1 first; black reads square ^ 56.
constexpr SquareTable knightPstMg = halfBoardTable(KNIGHT_PST_MG_ROWS);
constexpr SquareTable knightPstEg = rankFileTable(KNIGHT_EG_RANKS, KNIGHT_EG_FILES);
constexpr SquareTable bishopPstMg = halfBoardTable(BISHOP_PST_MG_ROWS);
constexpr SquareTable bishopPstEg = rankFileTable(BISHOP_EG_RANKS, BISHOP_EG_FILES);
constexpr SquareTable rookPstMg = rankFileTable(NONE_BY_LINE, ROOK_MG_FILES);
constexpr SquareTable rookPstEg = rankFileTable(NONE_BY_LINE, NONE_BY_LINE);
constexpr SquareTable queenPstMg = rankFileTable(QUEEN_MG_RANKS, QUEEN_MG_FILES);
constexpr SquareTable queenPstEg = rankFileTable(QUEEN_EG_RANKS, QUEEN_EG_FILES);

// The terms every piece kind shares, by kind.
struct PieceWeights {
  int32_t mobilityMg, mobilityEg;     // per attacked square not holding an own man
  int32_t kingAttackWeight;           // attacking the enemy king's zone
  int32_t guardMg, guardEg;           // attacking the own king's zone
  int32_t loosePawnMg, loosePawnEg;   // attacking an enemy pawn no enemy pawn protects
  int32_t looseMinorMg, looseMinorEg; // the same for an enemy minor piece
  int32_t heavyMg, heavyEg;           // attacking an enemy rook or queen
  int32_t chasedMg, chasedEg;         // standing where an enemy pawn attacks
};
constexpr PieceWeights KNIGHT_WEIGHTS = {28, 242, 1882, 208, 96, 96, 128, 144, 160, 304, 320, 208, 240};
constexpr PieceWeights BISHOP_WEIGHTS = {298, 232, 836, 176, 64, 96, 128, 144, 160, 304, 320, 208, 240};
constexpr PieceWeights ROOK_WEIGHTS = {168, 158, 1332, 144, 32, 80, 112, 128, 144, 304, 320, 208, 240};
// A queen's loose targets are all loose enemy men (its "pawn" weights); it
// scores no heavy targets.
constexpr PieceWeights QUEEN_WEIGHTS = {108, 74, 1064, 160, 64, 144, 160, 0, 0, 0, 0, 272, 304};

// A man standing between a slider and the enemy king on its line.
constexpr int32_t PINNED_ENEMY_MG = 128;
constexpr int32_t DISCOVERER_MG = 192;   // an own man: a discovered check waits
constexpr int32_t LINE_BLOCKER_EG = 320;
constexpr int32_t QUEEN_LINE_MG = 128;
constexpr int32_t QUEEN_PINNED_ENEMY_EG = 320;
constexpr int32_t QUEEN_DISCOVERER_EG = 256;

// Bishops on the first rank behind their own pawns.
constexpr int32_t BISHOP_BLOCKED_MG = 3840;         // c1/f1 behind d2/e2 with d3/e3 taken, a1/h1 behind b2/g2
constexpr int32_t BISHOP_SHUT_IN_MG = 7680;          // a1/h1 behind b2/g2 with b3/g3 taken
constexpr int32_t BISHOP_CORNER_EXIT_MG = 1920;      // a1/h1 behind b2/g2, the third-rank neighbour free of own pawns
constexpr int32_t BISHOP_HEMMED_MG = 1920;           // own pawns on both squares diagonally in front
constexpr int32_t BISHOP_TRAPPED = 3604;             // on a6/a7/b8 (h6/h7/g8) against the enemy pawn that shuts it in

// Rooks.
constexpr int32_t ROOK_HALF_OPEN_MG = 128, ROOK_HALF_OPEN_EG = 512;   // no own pawn ahead
constexpr int32_t ROOK_OPEN_MG = 1942, ROOK_OPEN_EG = 344;           // and no enemy pawn ahead
constexpr int32_t ROOK_KING_FILE_NEAR_MG = 242;     // its forward ray reaches the enemy king's zone first
constexpr int32_t ROOK_KING_FILE_MG = 1706;         // and it stands on the enemy king's file
constexpr int32_t ROOK_SEVENTH_MG = 492, ROOK_SEVENTH_EG = 2052;
constexpr int32_t ROOK_TRAPPED_MG = 3840;           // the only rook shut in by its uncastled king
constexpr int32_t ROOK_TRAPPED_PAIR_MG = 1920;      // each of two such rooks
constexpr int32_t QUEEN_SEVENTH_EG = 2840;

// Relative squares (white's view).
constexpr int A1 = 0, B1 = 1, C1 = 2, D1 = 3, E1 = 4, F1 = 5, G1 = 6, H1 = 7;
constexpr int A2 = 8, B2 = 9, D2 = 11, E2 = 12, G2 = 14, H2 = 15;
constexpr int B3 = 17, C3 = 18, D3 = 19, E3 = 20, F3 = 21, G3 = 22;
constexpr int B5 = 33, G5 = 38, A6 = 40, B6 = 41, G6 = 46, H6 = 47;
constexpr int A7 = 48, C7 = 50, F7 = 53, H7 = 55, B8 = 57, G8 = 62;

// The vesk32b build and the handheld core know only the c1/f1 bishop penalty.
#if defined(VESK_NO_CHESS960) || defined(VESK_HANDHELD)
constexpr bool ALL_FIRST_RANK_BISHOP_TERMS = false;
#else
constexpr bool ALL_FIRST_RANK_BISHOP_TERMS = true;
#endif

constexpr Bitboard RANK_2 = 0x000000000000ff00ULL;
constexpr Bitboard RANK_7 = 0x00ff000000000000ULL;

// One colour's running totals while its pieces are visited.
struct SideWork {
  int32_t mg = 0, eg = 0;
  Bitboard attacks;
  int32_t tally;
  int32_t threats;        // own threatCount
  int32_t enemyThreats;   // the enemy's threatCount
};

// What the colour's pieces look at, fixed for the whole visit.
struct SideView {
  Bitboard notOwn;         // squares without an own man
  Bitboard loose;          // enemy men no enemy pawn protects
  Bitboard chased;         // squares enemy pawns attack
  Bitboard enemyZone;      // squares next to the enemy king
  Bitboard ownZone;        // squares next to the own king
  Bitboard enemyKingBit;
  Bitboard ownKingBit;
};

// Adds the terms every kind shares for one piece on square with attack set
// att; the zones and targets are those of its kind.
inline void addCommonTerms(const PieceWeights& w, const SideView& v, int square, Bitboard att,
                           Bitboard enemyZone, Bitboard ownZone, Bitboard loosePawns, Bitboard looseMinors,
                           Bitboard heavies, SideWork& work) {
  work.attacks |= att;
  const int mobility = popCount(att & v.notOwn);
  work.mg += mobility * w.mobilityMg;
  work.eg += mobility * w.mobilityEg;
  if (att & enemyZone) work.tally += TALLY_ATTACKER + w.kingAttackWeight;
  if (att & ownZone) {
    work.mg += w.guardMg;
    work.eg += w.guardEg;
  }
  if (att & loosePawns) {
    work.mg += w.loosePawnMg;
    work.eg += w.loosePawnEg;
  }
  if (att & looseMinors) {
    work.mg += w.looseMinorMg;
    work.eg += w.looseMinorEg;
  }
  if (att & heavies) {
    work.mg += w.heavyMg;
    work.eg += w.heavyEg;
    work.threats++;
  }
  if (squareBit[square] & v.chased) {
    work.mg -= w.chasedMg;
    work.eg -= w.chasedEg;
    work.enemyThreats++;
  }
}

// A slider aims at the enemy king along a line it shares with it: when
// exactly one man stands between them, it is the one square both attack.
// lineAttacks is the slider's attack set along that kind of line, kingLine
// the same kind of attacks from the king's square. Returns the colour of that
// man, or -1 when there is none.
inline int lineBlockerColour(const SearchBlock& b, Bitboard lineAttacks, Bitboard kingLine) {
  const Bitboard both = lineAttacks & kingLine;
  if (!both) return -1;
  const uint32_t word = b.board[bitScanForward(both)];
  return word == EMPTY ? -1 : colourOfWord(word);
}

// A bishop or rook aiming at the enemy king through one man: a pin of an
// enemy man or a discovered check in waiting.
inline void addSliderLineTerm(const SearchBlock& b, int us, Bitboard lineAttacks, Bitboard kingLine, SideWork& work) {
  const int colour = lineBlockerColour(b, lineAttacks, kingLine);
  if (colour < 0) return;
  work.mg += colour == us ? DISCOVERER_MG : PINNED_ENEMY_MG;
  work.eg += LINE_BLOCKER_EG;
}

template <int Us>
void evaluateSide(const SearchBlock& b, EvalState& st) {
  constexpr int THEM = Us ^ 1;
  constexpr int FLIP = Us == WHITE ? 0 : 56;
  constexpr int FORWARD = Us == WHITE ? NORTH : SOUTH;
  constexpr Bitboard SEVENTH = Us == WHITE ? RANK_7 : RANK_2;
  constexpr uint32_t OWN_WEAK = Us == WHITE ? MAT_WHITE_WEAK : MAT_BLACK_WEAK;
  // The bit of a relative square on the real board.
  auto at = [](int relative) { return squareBit[relative ^ FLIP]; };

  const Bitboard* ours = b.pieceBitboards[Us];
  const Bitboard* theirs = b.pieceBitboards[THEM];
  const int ownKing = b.kingSquare[Us], enemyKing = b.kingSquare[THEM];
  SideView v;
  v.notOwn = ~b.occupiedBy[Us];
  v.chased = st.pawnAttacks[THEM];
  v.loose = b.occupiedBy[THEM] & ~v.chased;
  v.enemyZone = kingAttacks[enemyKing];
  v.ownZone = kingAttacks[ownKing];
  v.enemyKingBit = squareBit[enemyKing];
  v.ownKingBit = squareBit[ownKing];
  const Bitboard loosePawns = v.loose & theirs[PAWN];
  const bool seventhHasTargets = rankOf(enemyKing ^ FLIP) == 7 || (theirs[PAWN] & SEVENTH);

  SideWork work;
  work.attacks = st.attacks[Us];
  work.tally = st.kingAttackTally[Us];
  work.threats = st.threatCount[Us];
  work.enemyThreats = st.threatCount[THEM];

  for (Bitboard set = ours[KNIGHT]; set;) {
    const int sq = popLowestBit(set);
    const Bitboard att = knightAttacks[sq];
    work.mg += knightPstMg[sq ^ FLIP];
    work.eg += knightPstEg[sq ^ FLIP];
    // A knight's zones include the king's own square.
    addCommonTerms(KNIGHT_WEIGHTS, v, sq, att, v.enemyZone | v.enemyKingBit, v.ownZone | v.ownKingBit, loosePawns,
                   v.loose & theirs[BISHOP], theirs[ROOK] | theirs[QUEEN], work);
  }

  for (Bitboard set = ours[BISHOP]; set;) {
    const int sq = popLowestBit(set);
    const int rel = sq ^ FLIP;
    const Bitboard att = bishopAttacksFrom(b, sq);
    work.mg += bishopPstMg[rel];
    work.eg += bishopPstEg[rel];
    addCommonTerms(BISHOP_WEIGHTS, v, sq, att, v.enemyZone, v.ownZone, loosePawns, v.loose & theirs[KNIGHT],
                   theirs[ROOK] | theirs[QUEEN], work);
    if (bishopRays[sq] & v.enemyKingBit) addSliderLineTerm(b, Us, att, bishopAttacksFrom(b, enemyKing), work);
    if (rankOf(rel) == 0) {
      const Bitboard pawns = ours[PAWN];
      bool blocked = false;
      if (rel == C1 && (pawns & at(D2)) && (b.occupied & at(D3))) blocked = true;
      if (rel == F1 && (pawns & at(E2)) && (b.occupied & at(E3))) blocked = true;
      if (blocked) {
        work.mg -= BISHOP_BLOCKED_MG;
      } else if (ALL_FIRST_RANK_BISHOP_TERMS) {
        if (rel == A1 || rel == H1) {
          const bool west = rel == A1;
          if (pawns & at(west ? B2 : G2)) {
            if (b.occupied & at(west ? B3 : G3)) work.mg -= BISHOP_SHUT_IN_MG;
            else if (!(pawns & at(west ? C3 : F3))) work.mg -= BISHOP_CORNER_EXIT_MG;
            else work.mg -= BISHOP_BLOCKED_MG;
          }
        } else if ((pawns & at(rel + 7)) && (pawns & at(rel + 9))) {
          work.mg -= BISHOP_HEMMED_MG;
        }
      }
    }
  }
  {
    const Bitboard bishops = ours[BISHOP], enemyPawns = theirs[PAWN];
    auto trapped = [&](int bishop, int pawn) { return (bishops & at(bishop)) && (enemyPawns & at(pawn)); };
    if (trapped(A6, B5) || trapped(A7, B6) || trapped(B8, C7) || trapped(H6, G5) || trapped(H7, G6) ||
        trapped(G8, F7)) {
      work.mg -= BISHOP_TRAPPED;
      work.eg -= BISHOP_TRAPPED;
    }
  }

  for (Bitboard set = ours[ROOK]; set;) {
    const int sq = popLowestBit(set);
    const int rel = sq ^ FLIP;
    const Bitboard att = rookAttacksFrom(b, sq);
    work.mg += rookPstMg[rel];
    work.eg += rookPstEg[rel];
    addCommonTerms(ROOK_WEIGHTS, v, sq, att, v.enemyZone, v.ownZone, loosePawns,
                   v.loose & (theirs[KNIGHT] | theirs[BISHOP]), theirs[QUEEN], work);
    if (rookRays[sq] & v.enemyKingBit) addSliderLineTerm(b, Us, att, rookAttacksFrom(b, enemyKing), work);
    const Bitboard ahead = rayMask[sq][FORWARD];
    if (!(ours[PAWN] & ahead)) {
      work.mg += ROOK_HALF_OPEN_MG;
      work.eg += ROOK_HALF_OPEN_EG;
      if (!(theirs[PAWN] & ahead)) {
        work.mg += ROOK_OPEN_MG;
        work.eg += ROOK_OPEN_EG;
      }
      if (!(st.flags & OWN_WEAK)) {
        const int32_t info = relativeKingRayInfo(Us, enemyKing, sq);
        if (info >= 0 && (info >> 4 & 15) == FORWARD) {
          work.mg += ROOK_KING_FILE_NEAR_MG;
          if (fileOf(sq) == fileOf(enemyKing)) work.mg += ROOK_KING_FILE_MG;
        }
      }
    }
    if (rankOf(rel) == 6 && seventhHasTargets) {
      work.mg += ROOK_SEVENTH_MG;
      work.eg += ROOK_SEVENTH_EG;
    }
    const int kingRel = ownKing ^ FLIP;
    const Bitboard westCage = at(A1) | at(B1) | at(A2), eastCage = at(G1) | at(H1) | at(H2);
    Bitboard cage = 0;
    if ((squareBit[sq] & westCage) && (kingRel == B1 || kingRel == C1)) cage = westCage;
    if ((squareBit[sq] & eastCage) && (kingRel == F1 || kingRel == G1)) cage = eastCage;
    if (cage) work.mg -= popCount(ours[ROOK] & cage) == 1 ? ROOK_TRAPPED_MG : ROOK_TRAPPED_PAIR_MG;
  }

  // Queen record: with several queens the one on the lowest relative square
  // decides (byte swap flips the board top to bottom). Its attacks are kept
  // from the queen loop.
  int recordQueen = NO_SQUARE;
  if (ours[QUEEN])
    recordQueen = Us == WHITE ? bitScanForward(ours[QUEEN]) : bitScanForward(__builtin_bswap64(ours[QUEEN])) ^ 56;
  Bitboard recordDiagonal = 0, recordStraight = 0;

  for (Bitboard set = ours[QUEEN]; set;) {
    const int sq = popLowestBit(set);
    const int rel = sq ^ FLIP;
    const Bitboard diagonal = bishopAttacksFrom(b, sq), straight = rookAttacksFrom(b, sq);
    const Bitboard att = diagonal | straight;
    if (sq == recordQueen) {
      recordDiagonal = diagonal;
      recordStraight = straight;
    }
    work.mg += queenPstMg[rel];
    work.eg += queenPstEg[rel];
    // Every loose enemy man is a queen's target, the king included.
    addCommonTerms(QUEEN_WEIGHTS, v, sq, att, v.enemyZone, v.ownZone, v.loose, 0, 0, work);
    int colour = -1;
    if (bishopRays[sq] & v.enemyKingBit) colour = lineBlockerColour(b, diagonal, bishopAttacksFrom(b, enemyKing));
    else if (rookRays[sq] & v.enemyKingBit) colour = lineBlockerColour(b, straight, rookAttacksFrom(b, enemyKing));
    if (colour >= 0) {
      work.mg += QUEEN_LINE_MG;
      work.eg += colour == Us ? QUEEN_DISCOVERER_EG : QUEEN_PINNED_ENEMY_EG;
    }
    if (rankOf(rel) == 6 && seventhHasTargets) work.eg += QUEEN_SEVENTH_EG;
  }

  st.queenSquare[Us] = recordQueen;
  st.queenDistance[Us] = 0;
  if (recordQueen != NO_SQUARE) {
    const int distance = squareDistance(recordQueen, enemyKing);
    const bool bears = (recordStraight & v.enemyZone) ||
                       (!(rookRays[recordQueen] & v.enemyZone) && (recordDiagonal & v.enemyZone));
    if (bears && distance > 1) st.queenDistance[Us] = distance;
  }

  st.attacks[Us] = work.attacks;
  st.kingAttackTally[Us] = work.tally;
  st.threatCount[Us] = work.threats;
  st.threatCount[THEM] = work.enemyThreats;
  st.mg += Us == WHITE ? work.mg : -work.mg;
  st.eg += Us == WHITE ? work.eg : -work.eg;
}

}  // namespace

void evaluatePieces(const SearchBlock& block, EvalState& st) {
  evaluateSide<WHITE>(block, st);
  evaluateSide<BLACK>(block, st);
}
