// Index computations of the four table families.
//
// Every computation first folds the board: with pawns it mirrors the files so
// that the reference king (the king of the side to move) stands on files a-d
// and, when the first side is black, the ranks so that the first side's pawns
// move up; without pawns it moves the reference king into the triangle
// a1-d1-d4 and the other king on or below the diagonal when the reference king
// is on it. Then the kings are numbered as a pair, the men of the side to move
// relative to the other king (leaving out the squares where they would give
// check at contact) and the other men over the squares still free. Positions
// with an en-passant capture follow all normal positions of a table.
#include "tablebases/index.h"

namespace {

// [u > v]: the square v, taken already, lies below u in the numbering.
inline uint32_t above(int u, int v) { return u > v ? 1 : 0; }
inline uint32_t tri(uint32_t n) { return n * (n - 1) / 2; }
inline int fileOf(int s) { return s & 7; }
inline int mirror(int s) { return s ^ 56; }

// A pawn must stand on ranks 2-7; other kinds anywhere.
inline bool canStand(int kind, int s) { return kind != KIND_PAWN || (s >= 8 && s < 56); }

// Number of a man of the kind on s relative to the king k, with the other
// king's square a left out; NOT_NUMBERED where the man cannot stand.
inline uint32_t manNumber(int kind, int k, int a, int s) {
  const uint8_t* row = pieceSquareIndex[kind][k];
  if (row[s] == NOT_NUMBERED) return NOT_NUMBERED;
  return row[s] - (row[a] != NOT_NUMBERED && s > a ? 1u : 0u);
}

inline uint32_t manCount(int kind, int k, int a) {
  return pieceSquareCount[kind][k] - (pieceSquareIndex[kind][k][a] != NOT_NUMBERED ? 1u : 0u);
}

// The squares of one computation: kings a (first side) and b (second side),
// men p, q (first side, or q of the second side in KxKy) and r (second side),
// and the en-passant square e. Unused men stay on a1.
struct Men {
  int a, b, p = 0, q = 0, r = 0, e = TB_NO_EP;
};

inline int epArgument(int epSquare) { return epSquare >= 0 && epSquare < 64 ? epSquare : TB_NO_EP; }

// Folds a table with pawns: the files so that the reference king stands on
// files a-d, the ranks when the first side is black.
void foldWithPawns(Men& m, int side, int swapped, int epSquare) {
  const int mask = fileMask(side == 0 ? m.a : m.b) ^ (swapped ? 56 : 0);
  m.a ^= mask, m.b ^= mask, m.p ^= mask, m.q ^= mask, m.r ^= mask;
  const int ep = epArgument(epSquare);
  m.e = ep == TB_NO_EP ? TB_NO_EP : ep ^ mask;
}

// Folds a table without pawns into the triangle (see above).
void foldPawnless(Men& m, int side) {
  const int mask = quadrantMask(side == 0 ? m.a : m.b);
  m.a ^= mask, m.b ^= mask, m.p ^= mask, m.q ^= mask, m.r ^= mask;
  const int t = side == 0 ? m.a : m.b, o = side == 0 ? m.b : m.a;
  const bool inTriangle = fileOf(t) >= (t >> 3);
  const bool onDiagonal = fileOf(t) == (t >> 3);
  if (!(inTriangle && (fileOf(o) >= (o >> 3) || !onDiagonal))) {
    m.a = diagonalFlip(m.a), m.b = diagonalFlip(m.b);
    m.p = diagonalFlip(m.p), m.q = diagonalFlip(m.q), m.r = diagonalFlip(m.r);
  }
}

// En passant in the folded board. With the first side to move its pawn on c
// captures upwards onto e, the double-stepped pawn standing on e - 8; with the
// second side to move its pawn on c captures downwards, the pawn on e + 8.
// The capture's code 0-13 is the capturing pawn's file and direction.
inline bool capturesUp(int c, int e) {
  return (c + 7 == e && fileOf(c) != 0) || (c + 9 == e && fileOf(c) != 7);
}
inline bool capturesDown(int c, int e) {
  return (c - 9 == e && fileOf(c) != 0) || (c - 7 == e && fileOf(c) != 7);
}
inline bool isUpCapture(int e, int stepped, int c) {
  return e >= 40 && e < 48 && stepped == e - 8 && capturesUp(c, e);
}
inline bool isDownCapture(int e, int stepped, int c) {
  return e >= 16 && e < 24 && stepped == e + 8 && capturesDown(c, e);
}
inline uint32_t upCaptureCode(int c, int e) { return c + 7 == e ? fileOf(c) - 1 : fileOf(c) + 7; }
inline uint32_t downCaptureCode(int c, int e) { return c - 9 == e ? fileOf(c) - 1 : fileOf(c) + 7; }

// Two men of kinds x >= y of the side to move (the first side), with the pair
// tables of pawns or of pawnless tables.
uint32_t twoManBlock(int x, int y, bool pawns, const Men& m) {
  const uint16_t pair = pawns ? pawnKingPairs[m.a][m.b] : pawnlessKingPairs[m.a][m.b];
  if (pair == NO_KING_PAIR) return TB_NO_INDEX;
  const uint32_t* offsets = pawns ? pairOffsets[x][y] : pairOffsetsPawnless[x][y];
  if (x == y) {
    const int lo = m.p < m.q ? m.p : m.q, hi = m.p < m.q ? m.q : m.p;
    const uint32_t nlo = manNumber(x, m.b, m.a, lo), nhi = manNumber(x, m.b, m.a, hi);
    if (nlo == NOT_NUMBERED || nhi == NOT_NUMBERED) return TB_NO_INDEX;
    return offsets[pair] + tri(nhi) + nlo;
  }
  const uint32_t np = manNumber(x, m.b, m.a, m.p), nq = manNumber(y, m.b, m.a, m.q);
  if (np == NOT_NUMBERED || nq == NOT_NUMBERED) return TB_NO_INDEX;
  return offsets[pair] + manCount(y, m.b, m.a) * np + nq;
}

// The king pair (k1 the reference king) and one man of the kind on s,
// numbered relative to the king k2: the pair's block offset plus the man's number.
uint32_t oneManBlock(int kind, bool pawns, int k1, int k2, int s) {
  const uint16_t pair = pawns ? pawnKingPairs[k1][k2] : pawnlessKingPairs[k1][k2];
  if (pair == NO_KING_PAIR) return TB_NO_INDEX;
  const uint32_t n = manNumber(kind, k2, k1, s);
  if (n == NOT_NUMBERED) return TB_NO_INDEX;
  return (pawns ? singleOffsets[kind][pair] : singleOffsetsPawnless[kind][pair]) + n;
}

// The same for black to move in tables with pawns, in the board mirrored top
// to bottom: the man is numbered relative to the first side's king there, as
// KIND_PAWN for the second side's pawn (which moves up in that board) and as
// KIND_DOWN_PAWN for the first side's.
uint32_t mirroredPawnBlock(int kind, const Men& m, int s) {
  return oneManBlock(kind, true, mirror(m.b), mirror(m.a), mirror(s));
}

// The number of a free square s of a man that is not the side to move's, with
// the squares of the listed men already taken.
inline uint32_t freeSquare(int s, int t1, int t2) { return s - above(s, t1) - above(s, t2); }
inline uint32_t freeSquare(int s, int t1, int t2, int t3) { return freeSquare(s, t1, t2) - above(s, t3); }
inline uint32_t freeSquare(int s, int t1, int t2, int t3, int t4) {
  return freeSquare(s, t1, t2, t3) - above(s, t4);
}

}  // namespace

uint32_t indexKxKWtm(int x, const PieceList& first, const PieceList& second, int epSquare, int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0]};
  const bool pawns = x == KIND_PAWN;
  if (pawns) foldWithPawns(m, 0, swapped, epSquare);
  else foldPawnless(m, 0);
  return oneManBlock(x, pawns, m.a, m.b, m.p);
}

uint32_t indexKxKBtm(int x, const PieceList& first, const PieceList& second, int epSquare, int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0]};
  if (x == KIND_PAWN) {
    foldWithPawns(m, 1, swapped, epSquare);
    return mirroredPawnBlock(KIND_DOWN_PAWN, m, m.p);
  }
  foldPawnless(m, 1);
  const uint16_t pair = pawnlessKingPairs[m.b][m.a];
  if (pair == NO_KING_PAIR) return TB_NO_INDEX;
  return pair * 62u + freeSquare(m.p, m.a, m.b);
}

uint32_t indexKxKyWtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare,
                      int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0], second.squares[y - 1][0]};
  if (!canStand(x, m.p) || !canStand(y, m.q)) return TB_NO_INDEX;
  if (y != KIND_PAWN) {
    foldPawnless(m, 0);
    const uint32_t block = oneManBlock(x, false, m.a, m.b, m.p);
    if (block == TB_NO_INDEX) return TB_NO_INDEX;
    return block * 61 + freeSquare(m.q, m.p, m.a, m.b);
  }
  foldWithPawns(m, 0, swapped, epSquare);
  if (x == KIND_PAWN && isUpCapture(m.e, m.q, m.p)) {
    const uint16_t pair = pawnKingPairs[m.a][m.b];
    if (pair == NO_KING_PAIR) return TB_NO_INDEX;
    return singleTotal[KIND_PAWN] * 47 + pair * 14u + upCaptureCode(m.p, m.e);
  }
  const uint32_t block = oneManBlock(x, true, m.a, m.b, m.p);
  if (block == TB_NO_INDEX) return TB_NO_INDEX;
  if (x == KIND_PAWN) return block * 47 + m.q - 8 - above(m.q, m.p);
  return block * 48 + m.q - 8;
}

uint32_t indexKxKyBtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare,
                      int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0], second.squares[y - 1][0]};
  if (!canStand(x, m.p) || !canStand(y, m.q)) return TB_NO_INDEX;
  if (y != KIND_PAWN) {
    foldPawnless(m, 1);
    const uint32_t block = oneManBlock(y, false, m.b, m.a, m.q);
    if (block == TB_NO_INDEX) return TB_NO_INDEX;
    return block * 61 + freeSquare(m.p, m.q, m.a, m.b);
  }
  foldWithPawns(m, 1, swapped, epSquare);
  if (x == KIND_PAWN && isDownCapture(m.e, m.p, m.q)) {
    const uint16_t pair = pawnKingPairs[m.b][m.a];
    if (pair == NO_KING_PAIR) return TB_NO_INDEX;
    return singleTotal[KIND_PAWN] * 47 + pair * 14u + downCaptureCode(m.q, m.e);
  }
  const uint32_t block = mirroredPawnBlock(KIND_PAWN, m, m.q);
  if (block == TB_NO_INDEX) return TB_NO_INDEX;
  if (x == KIND_PAWN) return block * 47 + m.p - 8 - above(m.p, m.q);
  return block * 61 + freeSquare(m.p, m.q, m.a, m.b);
}

uint32_t indexKxyKWtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare,
                      int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0], first.squares[y - 1][x == y ? 1 : 0]};
  const bool pawns = y == KIND_PAWN;
  if (pawns) foldWithPawns(m, 0, swapped, epSquare);
  else foldPawnless(m, 0);
  return twoManBlock(x, y, pawns, m);
}

uint32_t indexKxyKBtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare,
                      int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0], first.squares[y - 1][x == y ? 1 : 0]};
  if (y != KIND_PAWN) {
    foldPawnless(m, 1);
    const uint16_t pair = pawnlessKingPairs[m.b][m.a];
    if (pair == NO_KING_PAIR) return TB_NO_INDEX;
    if (x != y) return (pair * 62u + freeSquare(m.p, m.a, m.b)) * 61 + freeSquare(m.q, m.p, m.a, m.b);
    const int lo = m.p < m.q ? m.p : m.q, hi = m.p < m.q ? m.q : m.p;
    return pair * 1891u + tri(freeSquare(hi, m.b, m.a)) + freeSquare(lo, m.a, m.b);
  }
  foldWithPawns(m, 1, swapped, epSquare);
  if (x != KIND_PAWN) {
    const uint32_t block = mirroredPawnBlock(KIND_DOWN_PAWN, m, m.q);
    if (block == TB_NO_INDEX) return TB_NO_INDEX;
    return block * 61 + freeSquare(m.p, m.q, m.a, m.b);
  }
  // Two pawns, numbered as pawns moving down in the mirrored board.
  const uint16_t pair = pawnKingPairs[mirror(m.b)][mirror(m.a)];
  if (pair == NO_KING_PAIR) return TB_NO_INDEX;
  const int p = mirror(m.p), q = mirror(m.q);
  const int lo = p < q ? p : q, hi = p < q ? q : p;
  const uint32_t nlo = manNumber(KIND_DOWN_PAWN, mirror(m.a), mirror(m.b), lo);
  const uint32_t nhi = manNumber(KIND_DOWN_PAWN, mirror(m.a), mirror(m.b), hi);
  if (nlo == NOT_NUMBERED || nhi == NOT_NUMBERED) return TB_NO_INDEX;
  return pairOffsets[0][0][pair] + tri(nhi) + nlo;
}

// kppkp, white to move, en passant: the first side's pawn lo or hi captures;
// the other pawn takes one of the squares not taken by the capture and its
// three squares (where the captured pawn came from, passed and stands).
static uint32_t twoPawnUpCapture(int lo, int hi, int r, int e) {
  auto other = [&](int s, uint32_t below) {
    return s - 8 - below - above(s, e + 8) - above(s, r) - above(s, e);
  };
  if (lo + 7 == e && fileOf(lo) != 0) return other(hi, 1) * 14 + fileOf(lo) - 1;
  if (lo + 9 == e && fileOf(lo) < 7) return other(hi, 1) * 14 + fileOf(lo) + 7;
  if (hi + 7 == e && fileOf(hi) != 0) return other(lo, 0) * 14 + fileOf(hi) - 1;
  return other(lo, 0) * 14 + fileOf(hi) + 7;
}

// kppkp, black to move, en passant: lo or hi has just stepped past e.
static uint32_t twoPawnDownCapture(int lo, int hi, int r, int e) {
  auto other = [&](int s, uint32_t below) {
    return s - 8 - below - above(s, e - 8) - above(s, r) - above(s, e);
  };
  const uint32_t base = lo != e + 8 ? other(lo, 0) * 14 : other(hi, 1) * 14;
  return base + downCaptureCode(r, e);
}

uint32_t indexKxyKzWtm(int x, int y, int z, const PieceList& first, const PieceList& second, int epSquare,
                       int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0], first.squares[y - 1][x == y ? 1 : 0],
        second.squares[z - 1][0]};
  if (!canStand(x, m.p) || !canStand(y, m.q) || !canStand(z, m.r)) return TB_NO_INDEX;
  const bool pawns = y == KIND_PAWN || z == KIND_PAWN;
  if (pawns) foldWithPawns(m, 0, swapped, epSquare);
  else foldPawnless(m, 0);
  if (z != KIND_PAWN) {
    const uint32_t block = twoManBlock(x, y, pawns, m);
    if (block == TB_NO_INDEX) return TB_NO_INDEX;
    return block * 60 + freeSquare(m.r, m.p, m.q, m.a, m.b);
  }
  if (x != KIND_PAWN && y == KIND_PAWN && isUpCapture(m.e, m.r, m.q)) {
    const uint32_t block = oneManBlock(x, true, m.a, m.b, m.p);
    if (block == TB_NO_INDEX) return TB_NO_INDEX;
    return pairTotal[x][KIND_PAWN] * 47 + block * 14 + upCaptureCode(m.q, m.e);
  }
  if (x == KIND_PAWN && (isUpCapture(m.e, m.r, m.p) || isUpCapture(m.e, m.r, m.q))) {
    const uint16_t pair = pawnKingPairs[m.a][m.b];
    if (pair == NO_KING_PAIR) return TB_NO_INDEX;
    const int lo = m.p < m.q ? m.p : m.q, hi = m.p < m.q ? m.q : m.p;
    return pairTotal[KIND_PAWN][KIND_PAWN] * 46 + pair * 616u + twoPawnUpCapture(lo, hi, m.r, m.e);
  }
  const uint32_t block = twoManBlock(x, y, true, m);
  if (block == TB_NO_INDEX) return TB_NO_INDEX;
  if (x == KIND_PAWN) return block * 46 + m.r - 8 - above(m.r, m.p) - above(m.r, m.q);
  if (y == KIND_PAWN) return block * 47 + m.r - 8 - above(m.r, m.q);
  return block * 48 + m.r - 8;
}

uint32_t indexKxyKzBtm(int x, int y, int z, const PieceList& first, const PieceList& second, int epSquare,
                       int swapped) {
  Men m{first.king, second.king, first.squares[x - 1][0], first.squares[y - 1][x == y ? 1 : 0],
        second.squares[z - 1][0]};
  if (!canStand(x, m.p) || !canStand(y, m.q) || !canStand(z, m.r)) return TB_NO_INDEX;
  const bool pawns = y == KIND_PAWN || z == KIND_PAWN;
  if (pawns) foldWithPawns(m, 1, swapped, epSquare);
  else foldPawnless(m, 1);
  const int lo = m.p < m.q ? m.p : m.q, hi = m.p < m.q ? m.q : m.p;
  if (z != KIND_PAWN) {
    // The second side's piece, relative to the first side's king.
    const uint32_t t1 = oneManBlock(z, pawns, m.b, m.a, m.r);
    if (t1 == TB_NO_INDEX) return TB_NO_INDEX;
    if (x == KIND_PAWN) return t1 * 1128 + tri(hi - 8) + lo - 8;
    if (y == KIND_PAWN) return (t1 * 60 + freeSquare(m.p, m.r, m.q, m.a, m.b)) * 48 + m.q - 8;
    if (x == y) return t1 * 1830 + tri(freeSquare(hi, m.r, m.a, m.b)) + freeSquare(lo, m.r, m.a, m.b);
    return (t1 * 61 + freeSquare(m.p, m.r, m.a, m.b)) * 60 + freeSquare(m.q, m.r, m.p, m.a, m.b);
  }
  if (x != KIND_PAWN && y == KIND_PAWN && isDownCapture(m.e, m.q, m.r)) {
    const uint16_t pair = pawnKingPairs[m.b][m.a];
    if (pair == NO_KING_PAIR) return TB_NO_INDEX;
    const uint32_t piece = freeSquare(m.p, m.e - 8, m.e, m.r, m.q) - above(m.p, m.a) - above(m.p, m.b);
    return singleTotal[KIND_PAWN] * 2820 + (pair * 58u + piece) * 14 + downCaptureCode(m.r, m.e);
  }
  if (x == KIND_PAWN && (isDownCapture(m.e, m.p, m.r) || isDownCapture(m.e, m.q, m.r))) {
    const uint16_t pair = pawnKingPairs[m.b][m.a];
    if (pair == NO_KING_PAIR) return TB_NO_INDEX;
    return singleTotal[KIND_PAWN] * 1081 + pair * 616u + twoPawnDownCapture(lo, hi, m.r, m.e);
  }
  // The second side's pawn, numbered in the mirrored board.
  const uint32_t t2 = mirroredPawnBlock(KIND_PAWN, m, m.r);
  if (t2 == TB_NO_INDEX) return TB_NO_INDEX;
  if (x == KIND_PAWN) return t2 * 1081 + tri(hi - 8 - above(hi, m.r)) + lo - 8 - above(lo, m.r);
  if (y == KIND_PAWN) return (t2 * 60 + freeSquare(m.p, m.r, m.q, m.a, m.b)) * 47 + m.q - 8 - above(m.q, m.r);
  if (x == y) return t2 * 1830 + tri(freeSquare(hi, m.r, m.a, m.b)) + freeSquare(lo, m.r, m.a, m.b);
  return (t2 * 61 + freeSquare(m.p, m.r, m.a, m.b)) * 60 + freeSquare(m.q, m.r, m.p, m.a, m.b);
}
