// Setting up the game position from the start template or a FEN text, and
// writing it back as FEN.
#include "board/fen.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/bitboard.h"
#include "board/check.h"
#include "board/placement.h"
#include "frontend/settings.h"

// The start template; it is never changed (a FEN is set up from its own arrays).
int32_t startPieceTypes[64] = {
    ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK,
    PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, PAWN,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, PAWN,
    ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK,
};
int32_t startColours[64] = {
    WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE,
    WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,
    BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK,
    BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK,
};

int32_t shortRookSquare[2] = {-1, -1};
int32_t longRookSquare[2] = {-1, -1};
uint32_t castleKeepMask[64];

const char pieceLetters[] = "PNBRQK";

// A FEN is set up here first and copied to rootBlock only once it proved usable.
static SearchBlock scratchBlock;

int pieceFromLetter(int letter) {
  switch (letter) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return PAWN;
  }
}

void initCastleMasks(const SearchBlock& block) {
  for (uint32_t& mask : castleKeepMask) mask = 15;
  castleKeepMask[block.kingSquare[WHITE]] = 12;
  castleKeepMask[block.kingSquare[BLACK]] = 3;
  if (shortRookSquare[WHITE] >= 0) castleKeepMask[shortRookSquare[WHITE]] = 14;
  if (longRookSquare[WHITE] >= 0) castleKeepMask[longRookSquare[WHITE]] = 13;
  if (shortRookSquare[BLACK] >= 0) castleKeepMask[shortRookSquare[BLACK]] = 11;
  if (longRookSquare[BLACK] >= 0) castleKeepMask[longRookSquare[BLACK]] = 7;
}

// Puts a man on an empty square with its keys, material and counts.
static void placeMan(SearchBlock& b, int colour, int type, int square) {
  putMan(b, colour, type, square);
  b.hashKey ^= zobristPiece[colour][type][square];
  if (type == PAWN) {
    b.pawnFiles[colour][1 + fileOf(square)] |= uint8_t(rankBit[square]);
    b.pawnKey ^= zobristPiece[colour][PAWN][square];
  } else if (type == KING) {
    b.kingSquare[colour] = square;
  } else {
    b.nonPawnMaterial[colour] += pieceValue[type];
  }
  b.pieceCount[colour][type]++;
  b.menCount++;
  b.materialSignature += uint32_t(materialSignatureDelta[colour][type]);
}

// Builds a block from a placement: white to move, all four rights, rook squares by scan.
static void setupBlock(SearchBlock& b, const int32_t* types, const int32_t* colours) {
  b.hashKey = b.pawnKey = zobristSide;
  std::memset(b.pawnFiles, 0, sizeof b.pawnFiles);
  std::memset(b.pieceCount, 0, sizeof b.pieceCount);
  b.menCount = 0;
  b.nonPawnMaterial[WHITE] = b.nonPawnMaterial[BLACK] = 0;
  b.materialSignature = 0;
  b.occupied = b.occupiedRotFile = b.occupiedRotA1H8 = b.occupiedRotH1A8 = 0;
  b.occupiedBy[WHITE] = b.occupiedBy[BLACK] = 0;
  std::memset(b.pieceBitboards, 0, sizeof b.pieceBitboards);
  for (uint32_t& word : b.board) word = EMPTY;

  for (int square = 0; square < 64; square++)
    if (types[square] != NO_PIECE) placeMan(b, colours[square], types[square], square);

  // Castling rooks: later squares overwrite earlier ones, so the short rook is
  // the outermost home-rank rook right of the king, the long rook the innermost left of it.
  shortRookSquare[WHITE] = shortRookSquare[BLACK] = -1;
  longRookSquare[WHITE] = longRookSquare[BLACK] = -1;
  for (int square = 0; square < 64; square++) {
    if (types[square] != ROOK) continue;
    int colour = colours[square];
    if (rankOf(square) != (colour == WHITE ? 0 : 7)) continue;
    if (square > b.kingSquare[colour]) shortRookSquare[colour] = square;
    else longRookSquare[colour] = square;
  }

  b.sideToMove = WHITE;
  b.otherSide = BLACK;
  b.castleRights = 15;
  initCastleMasks(b);
  b.hashKey ^= zobristCastle[15];
  b.epSquare = -1;
  b.fiftyCounter = 0;
  b.ply = 0;
  b.gamePly = 0;
  b.listStart[0] = 0;
  b.checkState[0] = computeCheckState(b);
}

void setupPosition() { setupBlock(rootBlock, startPieceTypes, startColours); }

// Reads the placement field; returns the text after it, or null when it does not fill 64 squares.
static const char* readPlacement(const char* text, int32_t* types, int32_t* colours) {
  int filled = 0;
  const char* p = text;
  while (filled < 64 && *p) {
    int c = *p;
    int square = 8 * (7 - filled / 8) + filled % 8;
    if (c >= 'b' && c <= 'r') {
      types[square] = pieceFromLetter(std::toupper(c));
      colours[square] = BLACK;
      filled++;
    } else if (c >= 'B' && c <= 'R') {
      types[square] = pieceFromLetter(c);
      colours[square] = WHITE;
      filled++;
    } else if (c >= '1' && c <= '8') {
      int run = c - '0';
      if (filled + run > 64) return nullptr;
      for (int k = 0; k < run; k++, filled++) {
        int empty = 8 * (7 - filled / 8) + filled % 8;
        types[empty] = colours[empty] = NO_PIECE;
      }
    } else if (filled % 8 != 0) {
      break;   // a separator anywhere but before an a-file square ends the placement
    }
    p++;
  }
  return filled == 64 ? p : nullptr;
}

// Men a side starts with, by type (pawn to king).
static constexpr int STARTING_MEN[6] = {8, 2, 2, 2, 1, 1};

// Why a placement cannot be played from, or null when it can. Material no
// game can reach is refused too: beyond it the material balance, one signed
// byte of the signature, would no longer hold a side's lead.
static const char* placementFault(const int32_t* types, const int32_t* colours) {
  int counts[2][6] = {};
  for (int square = 0; square < 64; square++) {
    if (types[square] == NO_PIECE) continue;
    counts[colours[square]][types[square]]++;
    if (types[square] == PAWN && (rankOf(square) == 0 || rankOf(square) == 7)) return "pawn on the first or last rank";
  }
  for (int colour = WHITE; colour <= BLACK; colour++) {
    const int* count = counts[colour];
    if (count[KING] != 1) return "each side needs exactly one king";
    if (count[PAWN] > STARTING_MEN[PAWN]) return "more than 8 pawns for one side";
    int men = 0, promoted = 0;
    for (int type = PAWN; type <= KING; type++) {
      men += count[type];
      if (type != PAWN && count[type] > STARTING_MEN[type]) promoted += count[type] - STARTING_MEN[type];
    }
    if (men > 16) return "more than 16 men for one side";
    if (promoted > STARTING_MEN[PAWN] - count[PAWN]) return "more pieces than the missing pawns could have become";
  }
  return nullptr;
}

// A castling right needs its king on the home rank and its own rook on the right side of it.
static bool isCastlingRookInPlace(const SearchBlock& b, int colour, bool shortSide) {
  int king = b.kingSquare[colour];
  int rook = shortSide ? shortRookSquare[colour] : longRookSquare[colour];
  int homeRank = colour == WHITE ? 0 : 7;
  if (rankOf(king) != homeRank || rook < 0 || rankOf(rook) != homeRank) return false;
  if (b.board[rook] != pieceWord(colour, ROOK)) return false;
  return shortSide ? rook > king : rook < king;
}

// An en-passant square must lie just behind an enemy pawn that could have
// advanced two squares over it.
static bool isPlausibleEpSquare(const SearchBlock& b, int square) {
  int mover = b.sideToMove;
  if (rankOf(square) != (mover == WHITE ? 5 : 2)) return false;
  int pawnSquare = mover == WHITE ? square - 8 : square + 8;
  int startSquare = mover == WHITE ? square + 8 : square - 8;
  return b.board[pawnSquare] == pieceWord(mover ^ 1, PAWN) && b.board[square] == EMPTY &&
         b.board[startSquare] == EMPTY;
}

static const char* skipBlanks(const char* p) {
  while (*p == ' ') p++;
  return p;
}

static void readCastlingField(SearchBlock& b, const char*& p, bool& byFile) {
  b.hashKey ^= zobristCastle[b.castleRights];
  b.castleRights = 0;
  int lastColour = -1;
  bool sawStandardLetter = false;
  for (;; p++) {
    int c = *p;
    if (c == 'K' || c == 'Q' || c == 'k' || c == 'q') {
      lastColour = std::isupper(c) ? WHITE : BLACK;
      b.castleRights |= c == 'K' ? CASTLE_WHITE_SHORT : c == 'Q' ? CASTLE_WHITE_LONG
                      : c == 'k' ? CASTLE_BLACK_SHORT : CASTLE_BLACK_LONG;
      sawStandardLetter = true;
      continue;
    }
#ifdef VESK_HANDHELD
    break;   // the handheld core knows no Chess960: only K, Q, k and q give rights
#endif
    bool upperFile = c >= 'A' && c <= 'H';
    bool lowerFile = c >= 'a' && c <= 'h';
    if (!upperFile && !lowerFile) break;
    int colour, file = upperFile ? c - 'A' : c - 'a';
    if (!sawStandardLetter) {
      // Chess960 file letters: the case gives the colour.
      byFile = true;
      colour = upperFile ? WHITE : BLACK;
    } else {
      // A file letter after K/Q/k/q names a rook of the last colour; it adds no right.
      colour = lastColour;
    }
    int square = colour == WHITE ? file : 56 + file;
    if (b.board[square] != pieceWord(colour, ROOK)) continue;   // no own rook: the letter is void
    bool shortSide = square > b.kingSquare[colour];
    (shortSide ? shortRookSquare : longRookSquare)[colour] = square;
    if (!sawStandardLetter)
      b.castleRights |= colour == WHITE ? (shortSide ? CASTLE_WHITE_SHORT : CASTLE_WHITE_LONG)
                                        : (shortSide ? CASTLE_BLACK_SHORT : CASTLE_BLACK_LONG);
  }
  // Drop the rights that no rook on the home rank could honour.
  static const int rights[4] = {CASTLE_WHITE_SHORT, CASTLE_WHITE_LONG, CASTLE_BLACK_SHORT, CASTLE_BLACK_LONG};
  for (int k = 0; k < 4; k++)
    if ((b.castleRights & rights[k]) && !isCastlingRookInPlace(b, k / 2, k % 2 == 0))
      b.castleRights &= ~rights[k];
  initCastleMasks(b);
  b.hashKey ^= zobristCastle[b.castleRights];
}

static void copyPosition(SearchBlock& to, const SearchBlock& from) {
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), POSITION_COPY_BYTES);
  to.listStart[0] = from.listStart[0];
  to.checkState[0] = from.checkState[0];
}

// Says why a FEN is refused. The handheld library prints nothing: its host
// learns of the refusal from the result alone.
static void reportRefusedFen(const char* fault, const char* text) {
#ifndef VESK_HANDHELD
  std::printf("Illegal position (%s): %s\n", fault, text);
  std::fflush(stdout);
#endif
}

// Sets a position up from a FEN in the scratch block. With commit, a usable
// position becomes the game position; without, only the verdict counts and
// the game-wide castling values are put back as well. A refused FEN is
// reported (by the console program) and changes nothing.
static int setUpFen(const char* text, bool commit) {
  int32_t types[64], colours[64];
  const char* p = readPlacement(text, types, colours);
  const char* fault = p ? placementFault(types, colours) : "the placement does not describe 64 squares";
  if (fault) {
    reportRefusedFen(fault, text);
    return 0;
  }

  int32_t savedShort[2] = {shortRookSquare[WHITE], shortRookSquare[BLACK]};
  int32_t savedLong[2] = {longRookSquare[WHITE], longRookSquare[BLACK]};
  uint32_t savedMasks[64];
  std::memcpy(savedMasks, castleKeepMask, sizeof savedMasks);
  auto restoreCastlingValues = [&] {
    shortRookSquare[WHITE] = savedShort[WHITE];
    shortRookSquare[BLACK] = savedShort[BLACK];
    longRookSquare[WHITE] = savedLong[WHITE];
    longRookSquare[BLACK] = savedLong[BLACK];
    std::memcpy(castleKeepMask, savedMasks, sizeof savedMasks);
  };

  SearchBlock& b = scratchBlock;
  setupBlock(b, types, colours);
  bool byFile = false;
  p = skipBlanks(p);
  if (*p == 'b' || *p == 'B') {
    b.sideToMove = BLACK;
    b.otherSide = WHITE;
    b.hashKey ^= zobristSide;
    b.checkState[0] = computeCheckState(b);
  }
  if (*p && p[1]) {
    p = skipBlanks(p + 1);
    readCastlingField(b, p, byFile);
    if (*p) {
      p = skipBlanks(p + 1);
      if (p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8') {
        int square = (p[0] - 'a') + 8 * (p[1] - '1');
        if (isPlausibleEpSquare(b, square)) {
          b.epSquare = square;
          b.hashKey ^= zobristEnPassant[square];
        }
      }
    }
  }

  if (findAttacker(b, b.kingSquare[b.otherSide], b.sideToMove) != NO_SQUARE) {
    restoreCastlingValues();
    reportRefusedFen("the side not to move is in check", text);
    return 0;
  }
  if (!commit) {
    restoreCastlingValues();
    return 1;
  }
  if (byFile) engineFlags |= FLAG_CASTLE_BY_FILE;
  copyPosition(rootBlock, b);
  return 1;
}

int setPositionFromFen(const char* text) { return setUpFen(text, true); }

int isFenUsable(const char* text) { return setUpFen(text, false); }

int namesCastlingRooksByFile(const char* text) {
  // The third field, after the placement and the side.
  const char* p = text;
  for (int field = 0; field < 2; field++) {
    p += std::strcspn(p, " ");
    p += std::strspn(p, " ");
  }
  for (; *p && *p != ' '; p++)
    if (!std::strchr("KQkq-", *p)) return 1;
  return 0;
}

void positionToFen(const SearchBlock&, char* buffer) {
  const SearchBlock& b = rootBlock;   // callers always mean the game position
  char* out = buffer;
  for (int rank = 7; rank >= 0; rank--) {
    int run = 0;
    for (int file = 0; file < 8; file++) {
      uint32_t word = b.board[makeSquare(file, rank)];
      if (word == EMPTY) {
        run++;
        continue;
      }
      if (run) *out++ = char('0' + run);
      run = 0;
      char letter = pieceLetters[typeOfWord(word)];
      *out++ = colourOfWord(word) == BLACK ? char(std::tolower(letter)) : letter;
    }
    if (run) *out++ = char('0' + run);
    if (rank) *out++ = '/';
  }
  *out++ = ' ';
  *out++ = b.sideToMove == WHITE ? 'w' : 'b';
  *out++ = ' ';
  if (!b.castleRights) *out++ = '-';
  if (b.castleRights & CASTLE_WHITE_SHORT) *out++ = 'K';
  if (b.castleRights & CASTLE_WHITE_LONG) *out++ = 'Q';
  if (b.castleRights & CASTLE_BLACK_SHORT) *out++ = 'k';
  if (b.castleRights & CASTLE_BLACK_LONG) *out++ = 'q';
  *out++ = ' ';
  if (b.epSquare >= 0) {
    *out++ = char('a' + fileOf(b.epSquare));
    *out++ = char('1' + rankOf(b.epSquare));
  } else {
    *out++ = '-';
  }
  std::strcpy(out, " 0 1");
}
