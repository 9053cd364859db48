// King safety in the middlegame: the king's file, the enemy pieces bearing on
// its zone, the shelter of its own pawns and the storm of the enemy's, and the
// danger of an enemy queen near it when the own queen cannot come to help.
#include "eval/evalterms.h"

#include <array>

#include "eval/material.h"

namespace {

// By the king's file: safe in the corners, exposed in the centre.
constexpr int32_t kingPstMg[8] = {2814, 3752, 1876, 0, 0, 1876, 3752, 2814};

// Weight of the enemy's attack by the number of its attackers (0-15); one
// attacker alone is no danger.
constexpr int32_t attackScale[16] = {0, -1, 37, 71, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};

// By the relative rank (0 = the king's first rank) of the own pawn nearest
// the king's first rank on a file; rank 0 stands for no pawn.
constexpr int32_t SHELTER_BY_RANK[8] = {2242, 0, 428, 1498, 1830, 2242, 2242, 2242};
// By the relative rank (from the king's side) of the most advanced enemy pawn on a file.
constexpr int32_t STORM_BY_RANK[8] = {0, 0, 4668, 1306, 620, 0, 0, 0};
// Three unmoved shelter pawns leave no weakness but no room either.
constexpr int32_t UNMOVED_SHELTER = 1588;

// Queen danger raises a negative king term by a fraction (1 / divisor):
// without an own queen, when the own queen cannot reach the king's zone before
// the enemy queen, and, near a poor shelter, by the number of attackers.
constexpr int32_t NO_DEFENDING_QUEEN_DIVISOR = 4;
constexpr int32_t QUEEN_TOO_FAR_DIVISOR = 3;
constexpr int32_t CLOSE_QUEEN_DIVISOR = 8;
constexpr int32_t CLOSE_QUEEN_ATTACKED_DIVISOR = 4;
constexpr int32_t QUEEN_DANGER_SHELTER = 4800;
constexpr int QUEEN_DANGER_DISTANCE = 3;
constexpr int ATTACK_SCALE_SHIFT = 5;   // attackScale x weight is in 1/32 of a unit

// Files of the three shelter zones (outer, middle, outer), by SHELTER_* slot.
constexpr int SHELTER_FILES[3][3] = {{0, 1, 2}, {5, 6, 7}, {3, 4, 5}};

using ByteTable = std::array<int32_t, 256>;

constexpr int lowestBit(int byte) {
  int r = 0;
  while (!(byte >> r & 1)) r++;
  return r;
}
constexpr int highestBit(int byte) {
  int r = 7;
  while (!(byte >> r & 1)) r--;
  return r;
}

// [king's colour][pawnFiles byte of its own pawns on a file]
constexpr std::array<ByteTable, 2> buildShelterPenalty() {
  std::array<ByteTable, 2> t{};
  for (int byte = 0; byte < 256; byte++) {
    t[WHITE][byte] = byte ? SHELTER_BY_RANK[lowestBit(byte)] : SHELTER_BY_RANK[0];
    t[BLACK][byte] = byte ? SHELTER_BY_RANK[7 - highestBit(byte)] : SHELTER_BY_RANK[0];
  }
  return t;
}
// [king's colour][pawnFiles byte of the enemy pawns on a file]
constexpr std::array<ByteTable, 2> buildStormPenalty() {
  std::array<ByteTable, 2> t{};
  for (int byte = 1; byte < 256; byte++) {
    t[WHITE][byte] = STORM_BY_RANK[lowestBit(byte)];
    t[BLACK][byte] = STORM_BY_RANK[7 - highestBit(byte)];
  }
  return t;
}
constexpr std::array<ByteTable, 2> shelterPenalty = buildShelterPenalty();
constexpr std::array<ByteTable, 2> stormPenalty = buildStormPenalty();

// The three shelter values of colour c's king; they depend on the pawns only,
// so they are kept in the pawn hash entry.
void fillShelter(const SearchBlock& b, PawnHashEntry& entry, int c) {
  const uint8_t* own = b.pawnFiles[c];
  const uint8_t* enemy = b.pawnFiles[c ^ 1];
  for (int slot = 0; slot < 3; slot++) {
    const int* files = SHELTER_FILES[slot];
    int32_t shelter = shelterPenalty[c][own[1 + files[0]]] + 2 * shelterPenalty[c][own[1 + files[1]]] +
                      shelterPenalty[c][own[1 + files[2]]];
    if (shelter == 0) shelter = UNMOVED_SHELTER;
    int32_t storm = 0;
    for (int i = 0; i < 3; i++) storm += stormPenalty[c][enemy[1 + files[i]]];
    entry.shelter[c][slot] = uint16_t(storm + shelter);
  }
}

}  // namespace

int32_t evaluateKingSafety(const SearchBlock& b, PawnHashEntry& entry, const EvalState& st, int c) {
  const int them = c ^ 1;
  const int king = b.kingSquare[c];
  int32_t k = kingPstMg[fileOf(king)];
  // An enemy too weak to attack leaves only the king's placement.
  if (st.flags & (c == WHITE ? MAT_BLACK_WEAK : MAT_WHITE_WEAK)) return k;

  if (entry.shelter[c][0] == SHELTER_UNKNOWN) fillShelter(b, entry, c);
  const int file = fileOf(king);
  int32_t shelter;
  if (file <= 2) {
    shelter = entry.shelter[c][SHELTER_QUEEN_SIDE];
  } else if (file >= 5) {
    shelter = entry.shelter[c][SHELTER_KING_SIDE];
  } else {
    // A king still free to castle counts the better wing it can reach.
    const int32_t centre = entry.shelter[c][SHELTER_CENTRE];
    const int32_t queenSide = entry.shelter[c][SHELTER_QUEEN_SIDE];
    const int32_t kingSide = entry.shelter[c][SHELTER_KING_SIDE];
    int32_t best = centre;
    if ((b.castleRights & (c == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG)) && queenSide < best) best = queenSide;
    if ((b.castleRights & (c == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT)) && kingSide < best) best = kingSide;
    shelter = (best + centre) >> 1;
  }

  const int32_t tally = st.kingAttackTally[them];
  const int attackers = tallyCount(tally) < 16 ? tallyCount(tally) : 15;
  k -= (attackScale[attackers] * tallyWeight(tally)) >> ATTACK_SCALE_SHIFT;
  k -= shelter;

  // The enemy queen bears on the king's zone from afar: worse when the own
  // queen is missing or cannot reach the king's zone before it.
  const int enemyQueenDistance = st.queenDistance[them];
  if (enemyQueenDistance && k < 0) {
    const int ownQueen = st.queenSquare[c];
    if (ownQueen == NO_SQUARE) {
      k += k / NO_DEFENDING_QUEEN_DIVISOR;
    } else {
      const int32_t info = relativeKingRayInfo(c, king, ownQueen);
      if (info < 0) {
        k += k / QUEEN_TOO_FAR_DIVISOR;
      } else {
        const int blocker = firstBlockerAlongRay(b, ownQueen, info >> 4 & 15);
        if (blocker != NO_SQUARE && enemyQueenDistance < squareDistance(blocker, king) + 1 &&
            squareDistance(ownQueen, king) > 1) {
          k += k / QUEEN_TOO_FAR_DIVISOR;
        } else if (enemyQueenDistance <= QUEEN_DANGER_DISTANCE &&
                   squareDistance(st.queenSquare[them], ownQueen) > QUEEN_DANGER_DISTANCE &&
                   shelter >= QUEEN_DANGER_SHELTER) {
          k += attackers <= 1 ? k / CLOSE_QUEEN_DIVISOR : k / CLOSE_QUEEN_ATTACKED_DIVISOR;
        }
      }
    }
  }
  return k;
}
