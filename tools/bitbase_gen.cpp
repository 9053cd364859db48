// Generates the built-in endgame bitbases (eval/bitbases.h) as a C++ source:
//
//   vesk_bitbase_gen <output.cpp>
//
// Each ending is solved by a retrograde analysis with white as the pawn side,
// over every position of both sides to move (the bishop on every square):
// 1. Every legal position is looked at once. White wins at once by promoting
//    to a queen or rook that the black king can neither take nor is
//    stalemated by; black loses when mated, and draws when stalemated or when
//    he can take the pawn, or the bishop where the king and pawn ending left
//    is drawn. Every other black-to-move position counts its king moves.
// 2. The wins spread backwards through a queue: a white-to-move position with
//    a move into a won position is won; a black-to-move one is won once all
//    of its counted moves lead into won positions.
// 3. What is left is drawn. A last pass checks every value against the
//    positions its moves lead to, so a fault in the backward steps fails the
//    build instead of shipping.
// KPK is solved first; KBPK reads it where black takes the bishop. A KBPK bit
// is set only when every legal bishop square of its colour draws.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "eval/bitbases.h"

namespace {

constexpr int WHITE_TO_MOVE = 0, BLACK_TO_MOVE = 1;
constexpr int NONE = 64;   // no bishop
enum Value : uint8_t { ILLEGAL, UNKNOWN, WIN, DRAW };

using Bitboard = unsigned long long;

Bitboard bit(int square) { return square == NONE ? 0 : 1ULL << square; }
int rankOf(int square) { return square >> 3; }
int fileOf(int square) { return square & 7; }
int distance(int a, int b) {
  return std::max(std::abs(rankOf(a) - rankOf(b)), std::abs(fileOf(a) - fileOf(b)));
}

Bitboard slide(int square, Bitboard occupied, const int (*steps)[2], int count) {
  Bitboard set = 0;
  for (int d = 0; d < count; d++) {
    int r = rankOf(square) + steps[d][0], f = fileOf(square) + steps[d][1];
    for (; r >= 0 && r < 8 && f >= 0 && f < 8; r += steps[d][0], f += steps[d][1]) {
      set |= 1ULL << (8 * r + f);
      if (occupied & (1ULL << (8 * r + f))) break;
    }
  }
  return set;
}

constexpr int DIAGONALS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int LINES[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

Bitboard bishopAttacks(int square, Bitboard occupied) {
  return square == NONE ? 0 : slide(square, occupied, DIAGONALS, 4);
}
Bitboard rookAttacks(int square, Bitboard occupied) { return slide(square, occupied, LINES, 4); }

Bitboard kingZones[64];

void initKingZones() {
  for (int square = 0; square < 64; square++)
    for (int s = 0; s < 64; s++)
      if (distance(s, square) == 1) kingZones[square] |= 1ULL << s;
}

Bitboard kingZone(int square) { return kingZones[square]; }

Bitboard whitePawnAttacks(int pawn) {
  Bitboard set = 0;
  if (fileOf(pawn) > 0) set |= bit(pawn + 7);
  if (fileOf(pawn) < 7) set |= bit(pawn + 9);
  return set;
}

int popLowest(Bitboard& set) {
  int s = __builtin_ctzll(set);
  set &= set - 1;
  return s;
}

struct Position {
  int stm, whiteKing, blackKing, pawn, bishop;
};

Bitboard occupancy(const Position& p) {
  return bit(p.whiteKing) | bit(p.blackKing) | bit(p.pawn) | bit(p.bishop);
}

bool isBlackInCheck(const Position& p) {
  return ((whitePawnAttacks(p.pawn) | bishopAttacks(p.bishop, occupancy(p))) & bit(p.blackKing)) != 0;
}

bool isLegal(const Position& p) {
  const Bitboard squares[4] = {bit(p.whiteKing), bit(p.blackKing), bit(p.pawn), bit(p.bishop)};
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++)
      if (squares[i] & squares[j]) return false;
  if (rankOf(p.pawn) == 0 || rankOf(p.pawn) == 7 || distance(p.whiteKing, p.blackKing) <= 1) return false;
  return p.stm == BLACK_TO_MOVE || !isBlackInCheck(p);
}

// Black to move after white promoted on square: white wins with a queen or a
// rook unless the black king takes it at once or is stalemated (a queen or
// rook with white to move, with or without the bishop, always wins).
bool promotionWins(const Position& before, int square) {
  const int king = before.blackKing, bishop = before.bishop;
  const Bitboard occupied = bit(before.whiteKing) | bit(king) | bit(square) | bit(bishop);
  const Bitboard withoutKing = occupied & ~bit(king);
  if (distance(king, square) == 1 && distance(before.whiteKing, square) > 1 &&
      !(bishopAttacks(bishop, withoutKing) & bit(square)))
    return false;
  for (int rook = 0; rook < 2; rook++) {
    auto pieceAttacks = [&](Bitboard occ) {
      return rook ? rookAttacks(square, occ) : rookAttacks(square, occ) | bishopAttacks(square, occ);
    };
    if ((pieceAttacks(occupied) | bishopAttacks(bishop, occupied)) & bit(king)) return true;   // check: no stalemate
    for (Bitboard to = kingZone(king); to;) {
      const int t = popLowest(to);
      if (t == square || distance(t, before.whiteKing) <= 1) continue;
      const Bitboard attacked = pieceAttacks(withoutKing) | (t == bishop ? 0 : bishopAttacks(bishop, withoutKing));
      if (!(attacked & bit(t))) return true;
    }
  }
  return false;
}

// One ending's positions: index = (((stm x 64 + white king) x 64 + black king)
// x pawn squares + pawn index) x bishop squares + bishop.
struct Ending {
  bool hasBishop;
  std::vector<int> pawnSquares;
  int pawnIndex[64];
  std::vector<uint8_t> value;
  std::vector<uint8_t> movesLeft;   // black to move: counted moves not yet known to lose
  std::vector<uint32_t> queue;

  Ending(bool withBishop, bool rookPawnsOnly) : hasBishop(withBishop) {
    for (int s = 0; s < 64; s++) {
      pawnIndex[s] = -1;
      if (rankOf(s) >= 1 && rankOf(s) <= 6 && (!rookPawnsOnly || fileOf(s) == 0 || fileOf(s) == 7)) {
        pawnIndex[s] = int(pawnSquares.size());
        pawnSquares.push_back(s);
      }
    }
    value.assign(size(), ILLEGAL);
    movesLeft.assign(size(), 0);
  }
  int bishopSquares() const { return hasBishop ? 64 : 1; }
  size_t size() const { return size_t(2) * 64 * 64 * pawnSquares.size() * bishopSquares(); }
  size_t index(const Position& p) const {
    return (((size_t(p.stm) * 64 + p.whiteKing) * 64 + p.blackKing) * pawnSquares.size() + pawnIndex[p.pawn]) *
               bishopSquares() + (hasBishop ? p.bishop : 0);
  }
  Position position(size_t i) const {
    Position p;
    p.bishop = hasBishop ? int(i % 64) : NONE;
    i /= bishopSquares();
    p.pawn = pawnSquares[i % pawnSquares.size()];
    i /= pawnSquares.size();
    p.blackKing = int(i % 64);
    p.whiteKing = int(i / 64 % 64);
    p.stm = int(i / 4096);
    return p;
  }
  uint8_t& at(const Position& p) { return value[index(p)]; }
  void markWon(const Position& p) {
    value[index(p)] = WIN;
    queue.push_back(uint32_t(index(p)));
  }
};

Ending* kpkSolved = nullptr;   // read by KBPK when black takes the bishop

// The positions, with stm to move, where white's king or bishop stands one
// step away from where it stands in p. A king or bishop step goes back the
// way it came, so these are both the moves and the un-moves of the two.
template <typename Visit>
void forEachPieceStep(const Position& p, int stm, Visit visit) {
  const Bitboard occupied = occupancy(p);
  Position next = p;
  next.stm = stm;
  for (Bitboard to = kingZone(p.whiteKing) & ~occupied; to;) {
    next.whiteKing = popLowest(to);
    if (distance(next.whiteKing, p.blackKing) > 1) visit(next);
  }
  next.whiteKing = p.whiteKing;
  for (Bitboard to = bishopAttacks(p.bishop, occupied) & ~occupied; to;) {
    next.bishop = popLowest(to);
    visit(next);
  }
}

// Calls child for every white move that stays in the ending; returns whether
// a promotion wins.
template <typename Child>
bool forEachWhiteMove(const Position& p, Child child) {
  forEachPieceStep(p, BLACK_TO_MOVE, child);
  const Bitboard occupied = occupancy(p);
  Position next = p;
  next.stm = BLACK_TO_MOVE;
  const int ahead = p.pawn + 8;
  if (occupied & bit(ahead)) return false;
  if (rankOf(ahead) == 7) return promotionWins(p, ahead);
  next.pawn = ahead;
  child(next);
  if (rankOf(p.pawn) == 1 && !(occupied & bit(ahead + 8))) {
    next.pawn = ahead + 8;
    child(next);
  }
  return false;
}

// What black's moves alone decide.
enum BlackOutcome { OPEN, DRAWN, LOST };

// Black's king moves: those that stay in the ending go to child. DRAWN when
// a capture draws or black is stalemated, LOST when he is mated; otherwise
// OPEN (a capture of the bishop into a won ending is a move, but no child).
template <typename Child>
BlackOutcome forEachBlackMove(const Position& p, Child child) {
  bool anyMove = false;
  for (Bitboard to = kingZone(p.blackKing); to;) {
    const int t = popLowest(to);
    if (t == p.whiteKing || distance(t, p.whiteKing) <= 1) continue;
    if (t == p.pawn) {
      if (!(bishopAttacks(p.bishop, bit(p.whiteKing)) & bit(t))) return DRAWN;   // king (and bishop) against king
      continue;
    }
    if (t == p.bishop) {
      if (whitePawnAttacks(p.pawn) & bit(t)) continue;
      anyMove = true;
      const Position left = {WHITE_TO_MOVE, p.whiteKing, t, p.pawn, NONE};
      if (kpkSolved->at(left) != WIN) return DRAWN;
      continue;
    }
    Position next = p;
    next.stm = WHITE_TO_MOVE;
    next.blackKing = t;
    if (!isLegal(next)) continue;
    anyMove = true;
    child(next);
  }
  if (anyMove) return OPEN;
  return isBlackInCheck(p) ? LOST : DRAWN;
}

// White moves that led to a black-to-move position, as white-to-move positions.
template <typename Parent>
void forEachWhiteUnmove(const Position& p, Parent parent) {
  forEachPieceStep(p, WHITE_TO_MOVE, parent);
  const Bitboard occupied = occupancy(p);
  Position before = p;
  before.stm = WHITE_TO_MOVE;
  const int behind = p.pawn - 8;
  if (rankOf(p.pawn) < 2 || (occupied & bit(behind))) return;
  before.pawn = behind;
  parent(before);
  if (rankOf(p.pawn) == 3 && !(occupied & bit(behind - 8))) {
    before.pawn = behind - 8;
    parent(before);
  }
}

// Black king moves that led to a white-to-move position.
template <typename Parent>
void forEachBlackUnmove(const Position& p, Parent parent) {
  Position before = p;
  before.stm = BLACK_TO_MOVE;
  for (Bitboard from = kingZone(p.blackKing) & ~occupancy(p); from;) {
    before.blackKing = popLowest(from);
    if (distance(before.blackKing, p.whiteKing) > 1) parent(before);
  }
}

void solve(Ending& e) {
  for (size_t i = 0; i < e.size(); i++) {
    const Position p = e.position(i);
    if (!isLegal(p)) continue;
    e.value[i] = UNKNOWN;
    if (p.stm == WHITE_TO_MOVE) {
      if (forEachWhiteMove(p, [](const Position&) {})) e.markWon(p);
      continue;
    }
    int counted = 0;
    const BlackOutcome outcome = forEachBlackMove(p, [&](const Position&) { counted++; });
    if (outcome == DRAWN) e.value[i] = DRAW;
    else if (outcome == LOST || counted == 0) e.markWon(p);
    else e.movesLeft[i] = uint8_t(counted);
  }
  for (size_t head = 0; head < e.queue.size(); head++) {
    const Position p = e.position(e.queue[head]);
    if (p.stm == BLACK_TO_MOVE) {
      forEachWhiteUnmove(p, [&](const Position& before) {
        if (e.at(before) == UNKNOWN) e.markWon(before);
      });
    } else {
      forEachBlackUnmove(p, [&](const Position& before) {
        if (e.at(before) == UNKNOWN && --e.movesLeft[e.index(before)] == 0) e.markWon(before);
      });
    }
  }
  for (uint8_t& v : e.value)
    if (v == UNKNOWN) v = DRAW;
}

[[noreturn]] void fail(const char* what, const Position& p) {
  std::fprintf(stderr, "vesk_bitbase_gen: %s (stm %d, kings %d %d, pawn %d, bishop %d)\n", what, p.stm,
               p.whiteKing, p.blackKing, p.pawn, p.bishop);
  std::exit(1);
}

// Every value must follow from the values its moves lead to.
void verify(Ending& e) {
  for (size_t i = 0; i < e.size(); i++) {
    const Position p = e.position(i);
    if (e.value[i] == ILLEGAL) continue;
    bool won;
    if (p.stm == WHITE_TO_MOVE) {
      bool viaMove = false;
      won = forEachWhiteMove(p, [&](const Position& next) { viaMove = viaMove || e.at(next) == WIN; }) || viaMove;
    } else {
      bool allWon = true;
      const BlackOutcome outcome =
          forEachBlackMove(p, [&](const Position& next) { allWon = allWon && e.at(next) == WIN; });
      won = outcome == LOST || (outcome == OPEN && allWon);
    }
    if (won != (e.value[i] == WIN)) fail("value does not follow from the moves", p);
  }
}

void writeBytes(FILE* out, const char* name, const char* size, const std::vector<uint8_t>& bytes) {
  std::fprintf(out, "const uint8_t %s[%s] = {\n", name, size);
  for (size_t i = 0; i < bytes.size(); i++)
    std::fprintf(out, "%s0x%02x,%s", i % 16 ? " " : "    ", bytes[i], i % 16 == 15 ? "\n" : "");
  std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vesk_bitbase_gen <output.cpp>\n");
    return 2;
  }
  initKingZones();
  static Ending kpk(false, false);
  solve(kpk);
  verify(kpk);
  kpkSolved = &kpk;
  static Ending kbpk(true, true);
  solve(kbpk);
  verify(kbpk);

  std::vector<uint8_t> kpkBytes(KPK_BITBASE_BYTES, 0), kbpkBytes(KBPK_BITBASE_BYTES, 0);
  for (size_t i = 0; i < kpk.size(); i++) {
    const Position p = kpk.position(i);
    if (kpk.value[i] == DRAW)
      kpkBytes[kpkBitbaseByte(p.stm, p.whiteKing, p.blackKing, rankOf(p.pawn))] |= uint8_t(1 << fileOf(p.pawn));
  }
  // The bishop squares of one entry are consecutive in the KBPK index.
  for (size_t i = 0; i < kbpk.size(); i += 64) {
    const Position p = kbpk.position(i);
    for (int colour = 0; colour < 2; colour++) {
      int legal = 0, drawn = 0;
      for (int b = 0; b < 64; b++) {
        if (squareColour(b) != colour || kbpk.value[i + b] == ILLEGAL) continue;
        legal++;
        drawn += kbpk.value[i + b] == DRAW;
      }
      if (legal > 0 && drawn == legal)
        kbpkBytes[kbpkBitbaseByte(p.stm, p.whiteKing, p.blackKing, colour, fileOf(p.pawn) == 7)] |=
            uint8_t(1 << rankOf(p.pawn));
    }
  }

  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "vesk_bitbase_gen: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "// Generated by tools/bitbase_gen.cpp; do not edit.\n#include \"eval/bitbases.h\"\n\n");
  writeBytes(out, "kpkBitbase", "KPK_BITBASE_BYTES", kpkBytes);
  writeBytes(out, "kbpkBitbase", "KBPK_BITBASE_BYTES", kbpkBytes);
  return std::fclose(out) == 0 ? 0 : 1;
}
