#pragma once
// The imbalance model behind the material table's built-in knowledge: what a
// configuration of pieces is worth beyond the plain balance of material units
// (pawn 1, knight and bishop 3, rook 5, queen 10), as a function of the pawns
// each side has. tools/material_knowledge_gen.cpp encodes it into the compact
// tables the engine carries (eval/material_knowledge.h); the tests expand those
// tables again and compare them with this model.
//
// Values are in 1/32 centipawn from white's point of view, and every term is
// computed for white and for black alike and subtracted, so the model is
// antisymmetric: exchanging the colours negates the value.
//
// Principles, in the order the code applies them:
// 1. Bishop pair: worth most against an army without bishops, less when the
//    other side keeps a bishop to contest one colour, and a little less with
//    every pawn on the board.
// 2. Open and closed boards: with fewer pawns on the board than PAWNS_EVEN a
//    bishop and a rook gain and a knight loses; with more, the reverse. Each
//    term is linear in the pawn count.
// 3. Redundancy of major pieces: a second rook, and a rook beside the queen,
//    add less than their units.
// 4. Minor pieces against pawns: a minor piece given for pawns counts more
//    while both sides keep a rook or queen to support it. A surplus of more
//    than two pawns against the piece adds a small, growing correction for the
//    pawns (passers start to run).
// 5. Pawnless conversion: a side without pawns that leads only in pieces
//    cannot force a win with pieces that cannot mate (one minor, two knights):
//    its lead is cancelled outright. Nor, in a small army, with a lead of less
//    than a rook: most of the lead is cancelled. With no pawns at all, equal
//    small armies are a draw whatever the pieces.
// 6. Reference configurations: six configurations reproduce given values
//    exactly at equal pawn counts; off the diagonal the model's change with
//    the pawn difference is kept around the interpolated reference.
#include <cstdlib>

namespace material_model {

// A side's pieces; the knowledge covers knights, bishops, rooks 0-2, queens 0-1.
struct Army {
  int knights, bishops, rooks, queens;
};

constexpr bool operator==(Army a, Army b) {
  return a.knights == b.knights && a.bishops == b.bishops && a.rooks == b.rooks && a.queens == b.queens;
}

// Material units that the balance counts.
constexpr int armyUnits(Army a) { return 3 * (a.knights + a.bishops) + 5 * a.rooks + 10 * a.queens; }
constexpr int minorPieces(Army a) { return a.knights + a.bishops; }
constexpr int majorUnits(Army a) { return a.rooks + 2 * a.queens; }
// Can the army force mate against a bare king?
constexpr bool canMate(Army a) { return a.rooks + a.queens > 0 || (a.bishops > 0 && minorPieces(a) >= 2); }

// One pawn unit as the table counts it at the default importance (the
// balance's 3200 plus the importance factor's 199).
constexpr int MATERIAL_UNIT = 3399;

constexpr int PAWNS_EVEN = 12;           // pawns on the board at which the open-board terms vanish
constexpr int PAIR_ALONE = 1600;         // bishop pair against an army without bishops
constexpr int PAIR_CONTESTED = 900;      // bishop pair when the other side has a bishop
constexpr int PAIR_PER_PAWN = 8;         // loss of the pair per pawn on the board
constexpr int MINOR_OPEN = 22;           // per pawn below PAWNS_EVEN: a bishop gains, a knight loses
constexpr int ROOK_OPEN = 16;            // per pawn below PAWNS_EVEN: a rook gains
constexpr int ROOK_PAIR = 256;           // a second rook's redundancy
constexpr int QUEEN_ROOK = 128;          // per rook beside the queen
constexpr int MINOR_WITH_MAJORS = 320;   // per extra minor piece while both sides keep majors
constexpr int SURPLUS_STEP = 24;         // per pawn of surplus beyond two against a minor piece
constexpr int CORRECTION_LIMIT = 127;    // the small corrections fit the correction rows
constexpr int DRAWISH_MAX_LEAD = 3;      // a pawnless lead of at most this many units ...
constexpr int DRAWISH_MAX_UNITS = 15;    // ... by an army of at most this many units is drawish
constexpr int DRAWISH_KEPT_EIGHTHS = 1;  // share of a drawish lead that survives

// Principles 1 to 3 for one side: linear in the number of pawns on the board.
constexpr int sideTerms(Army own, Army other, int pawnsOnBoard) {
  int open = PAWNS_EVEN - pawnsOnBoard;
  int value = 0;
  if (own.bishops == 2) value += (other.bishops ? PAIR_CONTESTED : PAIR_ALONE) - PAIR_PER_PAWN * pawnsOnBoard;
  value += (own.bishops - own.knights) * MINOR_OPEN * open;
  value += own.rooks * ROOK_OPEN * open;
  if (own.rooks == 2) value -= ROOK_PAIR;
  if (own.queens) value -= QUEEN_ROOK * own.rooks;
  return value;
}

// The part of the value that is a straight line in each side's pawn count.
constexpr int linearImbalance(Army white, Army black, int whitePawns, int blackPawns) {
  int pawns = whitePawns + blackPawns;
  int value = sideTerms(white, black, pawns) - sideTerms(black, white, pawns);
  int dMinor = minorPieces(white) - minorPieces(black);
  if (dMinor != 0 && majorUnits(white) == majorUnits(black) && majorUnits(white) > 0)
    value += MINOR_WITH_MAJORS * dMinor;
  return value;
}

// Principle 4's pawn surplus: a small correction, at most CORRECTION_LIMIT.
constexpr int surplusCorrection(Army white, Army black, int whitePawns, int blackPawns) {
  int dMinor = minorPieces(white) - minorPieces(black);
  if (dMinor == 0 || majorUnits(white) != majorUnits(black)) return 0;
  int surplus = dMinor < 0 ? whitePawns - blackPawns : blackPawns - whitePawns;
  if (surplus <= 2) return 0;
  int value = SURPLUS_STEP * (surplus - 2);
  if (value > CORRECTION_LIMIT) value = CORRECTION_LIMIT;
  return dMinor < 0 ? value : -value;
}

// Principle 5 for a side without pawns; sign is +1 for white, -1 for black.
// Returns the value in place of `value`, or `value` when the rule does not apply.
constexpr int pawnlessConversion(Army own, Army other, int otherPawns, int sign, int value) {
  int lead = armyUnits(own) - armyUnits(other);
  int leadWithPawns = lead - otherPawns;
  if (leadWithPawns <= 0) return value;
  if (!canMate(own)) return -sign * leadWithPawns * MATERIAL_UNIT;
  if (lead <= DRAWISH_MAX_LEAD && armyUnits(own) <= DRAWISH_MAX_UNITS)
    return value - sign * leadWithPawns * MATERIAL_UNIT * (8 - DRAWISH_KEPT_EIGHTHS) / 8;
  return value;
}

// Principles 1 to 5.
constexpr int principledImbalance(Army white, Army black, int whitePawns, int blackPawns) {
  int value = linearImbalance(white, black, whitePawns, blackPawns) +
              surplusCorrection(white, black, whitePawns, blackPawns);
  if (whitePawns == 0 && blackPawns == 0 && armyUnits(white) == armyUnits(black) &&
      armyUnits(white) <= DRAWISH_MAX_UNITS)
    return 0;
  if (whitePawns == 0) value = pawnlessConversion(white, black, blackPawns, 1, value);
  if (blackPawns == 0) value = pawnlessConversion(black, white, whitePawns, -1, value);
  return value;
}

// Principle 6: the reference values, white's army against black's, for equal
// pawn counts 0 to 8 on both sides.
struct ReferenceRow {
  Army white, black;
  int values[9];
};

constexpr ReferenceRow REFERENCE_ROWS[] = {
    // Queen, two rooks and two bishops against queen, two rooks, bishop and knight.
    {{0, 2, 2, 1}, {1, 1, 2, 1}, {1423, 1333, 1243, 1153, 1063, 973, 883, 793, 703}},
    {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 120, 393, 303, 213, 123, 33, -56, -146}},       // bishop / knight
    {{0, 2, 0, 0}, {2, 0, 0, 0}, {329, 1229, 2279, 2099, 1919, 1739, 1559, 1379, 1199}},  // bishop pair / two knights
    {{0, 0, 1, 0}, {0, 1, 0, 0}, {-5925, 178, 162, 146, 130, 114, 98, 82, 67}},      // rook / bishop
    {{2, 0, 0, 0}, {0, 0, 1, 0}, {-3399, -2818, -878, -683, -488, -293, -99, 96, 291}},  // two knights / rook
    {{0, 0, 0, 1}, {0, 0, 2, 0}, {3, 48, 70, 93, 115, 138, 160, 183, 205}},          // queen / two rooks
};

// The reference row for this configuration (negated for the colour-exchanged
// one) in `values`; false when the configuration has none.
constexpr bool referenceValues(Army white, Army black, int values[9]) {
  for (const ReferenceRow& row : REFERENCE_ROWS) {
    int sign = row.white == white && row.black == black ? 1 : row.white == black && row.black == white ? -1 : 0;
    if (sign == 0) continue;
    for (int n = 0; n < 9; n++) values[n] = sign * row.values[n];
    return true;
  }
  return false;
}

constexpr bool isReferenceConfiguration(Army white, Army black) {
  int values[9] = {};
  return referenceValues(white, black, values);
}

// The model's value of the configuration with the given pawns (0-8 each).
constexpr int modelImbalance(Army white, Army black, int whitePawns, int blackPawns) {
  int value = principledImbalance(white, black, whitePawns, blackPawns);
  int reference[9] = {};
  if (!referenceValues(white, black, reference)) return value;
  // Shift by the reference's difference from the principles at the mean pawn
  // count (the two neighbouring diagonal cells when the mean falls between).
  int low = (whitePawns + blackPawns) / 2, high = (whitePawns + blackPawns + 1) / 2;
  int shiftLow = reference[low] - principledImbalance(white, black, low, low);
  int shiftHigh = reference[high] - principledImbalance(white, black, high, high);
  return value + (shiftLow + shiftHigh) / 2;
}

}  // namespace material_model
