// Move text: the two writers, the principal variation as text, and the
// parsers of coordinate text and SAN.
#include "board/movetext.h"

#include <cstring>

#include "board/bitboard.h"
#include "board/captures.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetest.h"
#include "eval/evaluate.h"
#include "frontend/settings.h"
#include "search/tt.h"

// One buffer per writer; every call overwrites the last text.
static char moveTextBuffer[COORDINATE_TEXT_SIZE];
static char sanTextBuffer[SAN_TEXT_SIZE];

// Bits that tell two moves of one position apart: from, to, promotion type
// and the castling flags.
static constexpr Move MOVE_IDENTITY_MASK = 0x00C70FFF;
// The longest word either parser looks at; longer words are refused.
static constexpr int MAX_WORD = 8;
// The case of the promotion letter in coordinate text: the protocols write
// it in lower case, the handheld library's host reads it in upper case.
#ifdef VESK_HANDHELD
static constexpr char PROMOTION_LETTER_A = 'A';
#else
static constexpr char PROMOTION_LETTER_A = 'a';
#endif

static bool isFileLetter(int c) { return c >= 'a' && c <= 'h'; }
static bool isRankDigit(int c) { return c >= '1' && c <= '8'; }
static bool isSanPieceLetter(int c) { return c == 'N' || c == 'B' || c == 'R' || c == 'Q' || c == 'K'; }
static bool endsWord(int c) { return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Length of the word at text, up to MAX_WORD + 1 (anything longer is too long).
static int wordLength(const char* text) {
  int n = 0;
  while (n <= MAX_WORD && !endsWord(text[n])) n++;
  return n;
}

// A promotion to a knight, bishop, rook or queen (a malformed word writes no letter).
static bool isPromotion(Move move) {
  return (move & MOVE_PROMOTION) && movePromotion(move) >= KNIGHT && movePromotion(move) <= QUEEN;
}

static char* writeSquare(char* out, int square) {
  *out++ = char('a' + fileOf(square));
  *out++ = char('1' + rankOf(square));
  return out;
}

static int homeRank(int colour) { return colour == WHITE ? 0 : 7; }

const char* moveToText(const SearchBlock& block, Move move) {
  const int from = moveFrom(move);
  int to = moveTo(move);
  if (move & MOVE_CASTLE) {
    const bool chess960 = engineFlags & FLAG_CHESS960;
    if (chess960 && !(engineFlags & FLAG_CASTLE_BY_FILE)) {
      std::strcpy(moveTextBuffer, (move & MOVE_CASTLE_SHORT) ? "O-O" : "O-O-O");
      return moveTextBuffer;
    }
    // The king takes its own rook (the rook of the side whose home rank it
    // stands on): always in the file form, and without the Chess960 flag
    // whenever the king does not move two files, which would read back as a
    // plain king move or as no move at all.
    const int kingFiles = to > from ? to - from : from - to;
    if (chess960 || kingFiles != 2) {
      int colour = rankOf(from) == 0 ? WHITE : BLACK;
      int rook = (move & MOVE_CASTLE_SHORT) ? shortRookSquare[colour] : longRookSquare[colour];
      if (rook >= 0) to = makeSquare(fileOf(rook), rankOf(from));
    }
  }
  char* out = writeSquare(writeSquare(moveTextBuffer, from), to);
  if (isPromotion(move)) *out++ = char(pieceLetters[movePromotion(move)] - 'A' + PROMOTION_LETTER_A);
  *out = '\0';
  return moveTextBuffer;
}

// Which of the mover's file and rank a SAN move needs: every other man of the
// mover's kind and colour that reaches to is a rival; a rival on another file
// asks for the file, one on the mover's file for the rank.
static void findRivals(const SearchBlock& block, int from, int to, bool& needFile, bool& needRank) {
  const uint32_t word = block.board[from];
  auto rival = [&](int square) {
    if (square == from || block.board[square] != word) return;
    if (fileOf(square) != fileOf(from))
      needFile = true;
    else
      needRank = true;
  };
  const int type = typeOfWord(word);
  if (type == KNIGHT) {
    for (const int32_t* t = knightTargets[to]; *t >= 0; t++) rival(*t);
    return;
  }
  for (int d = 0; d < 8; d++) {
    if ((type == BISHOP && d < 4) || (type == ROOK && d >= 4)) continue;
    int square = nextSquare[to][d];
    while (square != NO_SQUARE && block.board[square] == EMPTY) square = nextSquare[square][d];
    if (square != NO_SQUARE) rival(square);
  }
}

const char* moveToSan(const SearchBlock& block, Move move) {
  char* out = sanTextBuffer;
  if (move & MOVE_CASTLE) {
    std::strcpy(out, (move & MOVE_CASTLE_SHORT) ? "O-O" : "O-O-O");
    return out;
  }
  const int from = moveFrom(move), to = moveTo(move);
  const int type = typeOfWord(block.board[from]);
  const bool piece = type >= KNIGHT && type <= KING;
  if (piece) {
    *out++ = pieceLetters[type];
    bool needFile = false, needRank = false;
    if (type != KING) findRivals(block, from, to, needFile, needRank);
    if (needFile) *out++ = char('a' + fileOf(from));
    if (needRank) *out++ = char('1' + rankOf(from));
  }
  if (move & MOVE_CAPTURE) {
    if (!piece) *out++ = char('a' + fileOf(from));
    *out++ = 'x';
  }
  out = writeSquare(out, to);
  if (!piece && isPromotion(move)) {
    *out++ = '=';
    *out++ = pieceLetters[movePromotion(move)];
  }
  *out = '\0';
  return sanTextBuffer;
}

// Appends text to buffer when all of it fits with the terminator.
static bool appendBounded(char* buffer, size_t capacity, size_t& length, const char* text) {
  size_t n = std::strlen(text);
  if (length + n >= capacity) return false;
  std::memcpy(buffer + length, text, n + 1);
  length += n;
  return true;
}

// A move from the transposition table to continue the PV in rootBlock's
// current position, read without a lock and so only a guess; 0 when none.
static Move tableMoveForPv() {
  if (!transTable) return 0;
  const TtEntry* bucket = ttBucket(rootBlock.hashKey);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords words = readTtEntry(bucket[i]);
    if (ttMatches(words, rootBlock.hashKey) && ttEntryMove(words.word0))
      return expandMove(rootBlock, ttEntryMove(words.word0));
  }
  return 0;
}

void appendPvText(char* buffer, size_t capacity, int depth, Move (*tableMove)()) {
  SearchBlock& root = rootBlock;
  if (capacity == 0) return;
  size_t length = 0;
  while (length < capacity && buffer[length]) length++;
  if (length == capacity) return;   // not terminated: nothing can be appended safely
  bool full = false;
  int made = 0;
  const bool uci = engineFlags & FLAG_UCI;
  // Every move is made at ply 0, so the walk needs one spare per-ply row only.
  // The evaluation inside makeMove takes the parent's positional score from
  // the ply below to keep its gain statistics: each move after the first finds
  // the previous move's score there, and the root's is put back at the end.
  const int32_t rootPositional = root.positionalEval[0];
  for (int i = 0; i < root.pvLength[0] && root.gamePly < MAX_HISTORY - 1; i++) {
    root.ply = 0;
    if (made) root.positionalEval[0] = root.positionalEval[1];
    Move move = root.pv[0][i] & 0x00ffffff;
    completeMoveFlags(root, move);
    root.pv[0][i] = move;
    char text[SAN_TEXT_SIZE + 2];
    std::strcpy(text, " ");
    std::strcat(text, uci ? moveToText(root, move) : moveToSan(root, move));
    if (!validateMove(root, move) || !makeMove(root, move, -MATE_SCORE, MATE_SCORE)) {
      root.pvLength[0] = i;
      break;
    }
    made++;
    if (!uci && isInCheck(root)) std::strcat(text, "+");
    if (!full) full = !appendBounded(buffer, capacity, length, text);

    // The last move of a short PV: continue it from the table while the table
    // moves are plausible and do not repeat the squares of an earlier PV move.
    if (i != root.pvLength[0] - 1 || root.pvLength[0] >= depth / 2 || root.pvLength[0] >= PV_ROW_LENGTH) continue;
    Move next = tableMove ? tableMove() : tableMoveForPv();
    if (!next || !isMovePlausible(root, next)) break;
    bool repeats = false;
    for (int j = 0; j <= i; j++) repeats |= ((root.pv[0][j] ^ next) & 0xfff) == 0;
    if (repeats) break;
    root.pv[0][root.pvLength[0]++] = next;
  }
  // unmakeMove steps the ply back by one: from 1 to 0 for each move made at ply 0.
  for (; made > 0; made--) {
    root.ply = 1;
    unmakeMove(root);
  }
  root.ply = 0;
  root.positionalEval[0] = rootPositional;
}

// Reads "O-O" / "O-O-O" written with O, o or 0, followed by nothing but check
// and annotation marks when marks is true. "0000" (the null move) is no castling.
static bool readCastlingText(const char* text, bool marks, bool& isLong) {
  auto isO = [](char c) { return c == 'O' || c == 'o' || c == '0'; };
  if (!isO(text[0]) || text[1] != '-' || !isO(text[2])) return false;
  int n = 3;
  isLong = text[3] == '-';
  if (isLong) {
    if (!isO(text[4])) return false;
    n = 5;
  }
  while (marks && (text[n] == '+' || text[n] == '#' || text[n] == '!' || text[n] == '?')) n++;
  return endsWord(text[n]);
}

static Move castlingMove(const SearchBlock& block, bool isLong) {
  int side = block.sideToMove;
  int target = makeSquare(isLong ? 2 : 6, homeRank(side));
  return makeMoveWord(block.kingSquare[side], target, isLong ? MOVE_CASTLE_LONG : MOVE_CASTLE_SHORT);
}

// Without Chess960 a king moving two files is castling.
static void addCastlingFlag(const SearchBlock& block, Move& move) {
  int from = moveFrom(move), to = moveTo(move);
  if ((engineFlags & FLAG_CHESS960) || typeOfWord(block.board[from]) != KING) return;
  if (to == from + 2) move |= MOVE_CASTLE_SHORT;
  if (to == from - 2) move |= MOVE_CASTLE_LONG;
}

// The generated move that candidate names, when makeMove accepts it.
static int findLegalMove(SearchBlock& block, Move candidate, Move& move) {
  const int ply = block.ply;
  const uint32_t start = block.listStart[ply];
  // Scored in full: the quiet generator's king moves read the ply's attack
  // maps, and the evaluation of a move made below charges its gain against
  // this position's positional score (the game loop replays moves at ply 0
  // without scoring the positions between them).
  evaluate(block, -MATE_SCORE, MATE_SCORE);
  const int them = block.otherSide;
  generateCaptures(block, block.occupiedBy[them] & squareClear[block.kingSquare[them]], 1, 0);
  // Quiet moves and bishop promotions go behind the captures.
  block.listStart[ply] = block.listStart[ply + 1];
  generateQuietMoves(block);
  block.listStart[ply] = block.listStart[ply + 1];
  generateBishopPromotions(block);
  block.listStart[ply] = start;
  for (uint32_t i = start; i < block.listStart[ply + 1]; i++) {
    Move listed = block.moveStack[i].move;
    if (((listed ^ candidate) & MOVE_IDENTITY_MASK) != 0) continue;
    if (!makeMove(block, listed, -MATE_SCORE, MATE_SCORE)) return 0;
    unmakeMove(block);
    move = listed;
    return 1;
  }
  return 0;
}

int parseMoveText(SearchBlock& block, Move& move, const char* text) {
  const int side = block.sideToMove;
  bool isLong;
  if (readCastlingText(text, false, isLong)) return findLegalMove(block, castlingMove(block, isLong), move);

  const int n = wordLength(text);
  if (n != 4 && n != 5) return 0;
  if (!isFileLetter(text[0]) || !isRankDigit(text[1]) || !isFileLetter(text[2]) || !isRankDigit(text[3])) return 0;
  const int from = makeSquare(text[0] - 'a', text[1] - '1');
  const int to = makeSquare(text[2] - 'a', text[3] - '1');
  if (colourOfWord(block.board[from]) != side) return 0;

  // A king taking its own rook is castling, in the file form and without the
  // Chess960 flag (the form moveToText uses for a king that does not move two
  // files); with the flag alone castling is written "O-O" / "O-O-O".
  const bool kingTakesRookForm = (engineFlags & FLAG_CASTLE_BY_FILE) || !(engineFlags & FLAG_CHESS960);
  if (kingTakesRookForm && n == 4 && from == block.kingSquare[side] && block.board[to] == pieceWord(side, ROOK))
    return findLegalMove(block, castlingMove(block, to < from), move);
  if (colourOfWord(block.board[to]) == side) return 0;

  Move candidate = makeMoveWord(from, to);
  const bool promotes = typeOfWord(block.board[from]) == PAWN && (rankOf(to) == 0 || rankOf(to) == 7);
  if (promotes) {
    if (n != 5) return 0;
    int letter = text[4] >= 'a' ? text[4] - 'a' + 'A' : text[4];
    if (letter != 'N' && letter != 'B' && letter != 'R' && letter != 'Q') return 0;
    candidate |= promotionBits(pieceFromLetter(letter));
  } else if (n != 4) {
    return 0;
  }
  addCastlingFlag(block, candidate);
  return findLegalMove(block, candidate, move);
}

// The square of a file letter and a rank digit, or NO_SQUARE.
static int squareOf(int file, int rank) {
  if (!isFileLetter(file) || !isRankDigit(rank)) return NO_SQUARE;
  return makeSquare(file - 'a', rank - '1');
}

// The man of type and colour side that can move to to and fits the
// disambiguator (a file letter, a rank digit or 0): the first found, pinned
// men skipped; NO_SQUARE when there is none.
static int findMover(const SearchBlock& block, int type, int to, int hint) {
  const uint32_t word = pieceWord(block.sideToMove, type);
  auto fits = [&](int square) {
    if (block.board[square] != word) return false;
    if (isFileLetter(hint) && fileOf(square) != hint - 'a') return false;
    if (isRankDigit(hint) && rankOf(square) != hint - '1') return false;
    return true;
  };
  if (type == KNIGHT) {
    for (const int32_t* t = knightTargets[to]; *t >= 0; t++)
      if (fits(*t) && pinAllowsMove(block, *t, -1)) return *t;
    return NO_SQUARE;
  }
  for (int d = 0; d < 8; d++) {
    if ((type == BISHOP && d < 4) || (type == ROOK && d >= 4)) continue;
    int square = firstBlocker(block, to, d);
    if (square != NO_SQUARE && fits(square) && pinAllowsMove(block, square, d ^ 1)) return square;
  }
  return NO_SQUARE;
}

int parseSanMove(const SearchBlock& block, Move& move, const char* text) {
  const int side = block.sideToMove;
  bool isLong;
  if (readCastlingText(text, true, isLong)) {
    move = castlingMove(block, isLong);
    return 1;
  }

  // The significant characters: files, ranks and piece letters.
  char c[5];
  int n = 0;
  for (int i = 0; !endsWord(text[i]) && n < 5; i++)
    if (isFileLetter(text[i]) || isRankDigit(text[i]) || isSanPieceLetter(text[i])) c[n++] = text[i];
  if (n < 2) return 0;

  int from, to, promotion = 0;
  if (isSanPieceLetter(c[0])) {
    if (n < 3) return 0;
    const int type = pieceFromLetter(c[0]);
    to = squareOf(c[n - 2], c[n - 1]);
    if (to == NO_SQUARE) return 0;
    if (n == 5)
      from = isFileLetter(c[1]) ? squareOf(c[1], c[2]) : squareOf(c[2], c[1]);
    else if (type == KING)
      from = block.kingSquare[side];
    else
      from = findMover(block, type, to, n == 4 ? c[1] : 0);
    if (from == NO_SQUARE) return 0;
  } else {
    const int back = side == WHITE ? -8 : 8;
    if (isRankDigit(c[1])) {
      // A push: from the square behind when a pawn stands there, else two behind.
      to = squareOf(c[0], c[1]);
      if (to == NO_SQUARE) return 0;
      from = to + back;
      if (from >= 0 && from < 64 && typeOfWord(block.board[from]) != PAWN) from += back;
    } else {
      if (n < 3 || !isFileLetter(c[0])) return 0;
      to = squareOf(c[1], c[2]);
      if (to == NO_SQUARE) return 0;
      from = makeSquare(c[0] - 'a', rankOf(to)) + back;
    }
    if (from < 0 || from >= 64) return 0;
    if (isSanPieceLetter(c[n - 1])) {
      if (c[n - 1] == 'K') return 0;
      promotion = pieceFromLetter(c[n - 1]);
    }
  }

  move = makeMoveWord(from, to, promotion ? promotionBits(promotion) : 0);
  completeMoveFlags(block, move);
  addCastlingFlag(block, move);
  return 1;
}
