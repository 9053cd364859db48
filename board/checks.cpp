// Checking-move generators. Checks are found from the enemy king outward:
// the squares from which a piece would attack the king, intersected with the
// piece's own attacks, and, once per slider, the single man between the
// slider and the king whose departure uncovers a check.
#include "board/checks.h"

#include "board/bitboard.h"
#include "board/captures.h"
#include "board/movelist.h"
#include "eval/evaluate.h"
#include "search/see.h"

namespace {

// Exchange values of the kings: the enemy king may take last, the own king
// only when nothing can take it back.
constexpr int ENEMY_KING_VALUE = 5000;
constexpr int OWN_KING_VALUE = 10000;
// Above this, the enemy's last capture was made by its king.
constexpr int ENEMY_KING_TOOK = 2500;

inline void append(SearchBlock& block, Move move) { block.moveStack[block.listStart[block.ply + 1]++].move = move; }

// 1 when the ply's list already holds move.
inline bool isListed(const SearchBlock& block, Move move) {
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++)
    if (block.moveStack[i].move == move) return true;
  return false;
}

// A piece move, flagged as a capture exactly when to is occupied.
inline Move pieceMove(const SearchBlock& block, int from, int to) {
  return makeMoveWord(from, to, block.board[to] == EMPTY ? 0 : MOVE_CAPTURE);
}

inline void appendIfSafe(SearchBlock& block, int from, Bitboard set) {
  while (set) {
    Move move = pieceMove(block, from, popLowestBit(set));
    if (isSafeDestination(block, move)) append(block, move);
  }
}

inline void appendAll(SearchBlock& block, int from, Bitboard set) {
  while (set) append(block, pieceMove(block, from, popLowestBit(set)));
}

// The only man between slider and king along d, or NO_SQUARE.
inline int soleBlocker(const SearchBlock& block, int slider, int king, int d) {
  Bitboard between = rayMask[king][d ^ 1] & rayMask[slider][d] & block.occupied;
  if (!between || (between & (between - 1))) return NO_SQUARE;
  return bitScanForward(between);
}

// Moves of an own pawn that stands between an own slider and the enemy king
// on the line d: the pushes unless the line is a file, then the captures of
// men in targets, the h-file side first. No safety test: the check it
// uncovers is the point.
template <int US>
void appendBlockerPawnMoves(SearchBlock& block, int pawn, int d, Bitboard targets) {
  using P = PawnSteps<US>;
  if (squareBit[pawn] & P::PROMOTION_RANK) return;
  if (d >= 2) {
    int ahead = pawn + P::FORWARD;
    if (block.board[ahead] == EMPTY) {
      append(block, makeMoveWord(pawn, ahead, MOVE_PAWN));
      if ((squareBit[pawn] & P::START_RANK) && block.board[ahead + P::FORWARD] == EMPTY)
        append(block, makeMoveWord(pawn, ahead + P::FORWARD, MOVE_PAWN | MOVE_DOUBLE_PUSH));
    }
  }
  if (fileOf(pawn) != 7 && (squareBit[pawn + P::TOWARDS_H] & targets))
    append(block, makeMoveWord(pawn, pawn + P::TOWARDS_H, MOVE_PAWN | MOVE_CAPTURE));
  if (fileOf(pawn) != 0 && (squareBit[pawn + P::TOWARDS_A] & targets))
    append(block, makeMoveWord(pawn, pawn + P::TOWARDS_A, MOVE_PAWN | MOVE_CAPTURE));
}

// Discovered checks of generateChecks: the slider on s has only the man on b
// between itself and the enemy king along d, and that man is either own or
// an enemy man in targets.
template <int US>
void appendDiscovered(SearchBlock& block, int s, int b, int d, Bitboard targets, Move deferred1, Move deferred2) {
  if (deferred1 && moveFrom(deferred1) == b) append(block, deferred1);
  if (deferred2 && moveFrom(deferred2) == b) append(block, deferred2);
  uint32_t word = block.board[b];
  if (colourOfWord(word) != US) {
    Move capture = makeMoveWord(s, b, MOVE_CAPTURE);
    if (isSafeDestination(block, capture)) append(block, capture);
    return;
  }
  const Bitboard destinations = ~block.occupied | targets;
  switch (typeOfWord(word)) {
    case PAWN: appendBlockerPawnMoves<US>(block, b, d, targets); break;
    case KNIGHT: appendAll(block, b, knightAttacks[b] & destinations); break;
    // A slider of the other line kind leaves the line with every move; a
    // queen, or a slider of the line's kind, would be giving check already.
    case BISHOP:
      if (d < 4) appendAll(block, b, bishopAttacksFrom(block, b) & destinations);
      break;
    case ROOK:
      if (d >= 4) appendAll(block, b, rookAttacksFrom(block, b) & destinations);
      break;
    case KING:
      for (Bitboard set = kingAttacks[b] & destinations & ~block.attackMaps[block.ply][US ^ 1]; set;) {
        int to = popLowestBit(set);
        int e = directionBetween[b][to];
        if (e != d && e != (d ^ 1)) append(block, pieceMove(block, b, to));
      }
      break;
    default: break;
  }
}

// Pawn checks onto the two squares diagonally in front of the enemy king k.
// forcing: the zero-window selection (pushes only with a threat, no captures).
template <int US>
void appendPawnChecks(SearchBlock& block, int k, Bitboard targets, Bitboard ownAttacks, bool forcing) {
  using P = PawnSteps<US>;
  constexpr int F = P::FORWARD;
  const int kingRank = rankOf(k);
  if (US == WHITE ? kingRank < 3 : kingRank > 4) return;
  const uint32_t pawn = pieceWord(US, PAWN);
  const int file = fileOf(k);
  const int eastLanding = k - F + 1, westLanding = k - F - 1;

  bool pushThreat = true, eastThreat = true, westThreat = true;
  if (forcing) {
    // A checking push must also threaten: the king on its back rank, a king
    // without a free square, or a piece on the king's rank two files away.
    pushThreat = kingRank == (US == WHITE ? 7 : 0) || !(kingAttacks[k] & ~ownAttacks);
    auto threatened = [&](int square) {
      uint32_t word = block.board[square];
      return colourOfWord(word) == (US ^ 1) && typeOfWord(word) != PAWN;
    };
    eastThreat = pushThreat || (file <= 5 && threatened(k + 2));
    westThreat = pushThreat || (file >= 2 && threatened(k - 2));
  }
  if (file != 7 && eastThreat && block.board[k - 2 * F + 1] == pawn && block.board[eastLanding] == EMPTY) {
    Move move = makeMoveWord(k - 2 * F + 1, eastLanding, MOVE_PAWN);
    if (isSeeSafe(block, move)) append(block, move);
  }
  if (file != 0 && westThreat && block.board[k - 2 * F - 1] == pawn && block.board[westLanding] == EMPTY) {
    Move move = makeMoveWord(k - 2 * F - 1, westLanding, MOVE_PAWN);
    if (isSeeSafe(block, move)) append(block, move);
  }

  if (!forcing) {
    auto capture = [&](int from, int to) {
      if (block.board[from] == pawn && (squareBit[to] & targets & block.occupied))
        append(block, makeMoveWord(from, to, MOVE_PAWN | MOVE_CAPTURE));
    };
    if (file <= 5) capture(k - 2 * F + 2, eastLanding);
    if (file != 0) capture(k - 2 * F, westLanding);
    if (file != 7) capture(k - 2 * F, eastLanding);
    if (file >= 2) capture(k - 2 * F - 2, westLanding);
  }

  if (kingRank != (US == WHITE ? 4 : 3)) return;
  auto doublePush = [&](int from, int passed, int to) {
    if (block.board[from] == pawn && block.board[passed] == EMPTY && block.board[to] == EMPTY) {
      Move move = makeMoveWord(from, to, MOVE_PAWN | MOVE_DOUBLE_PUSH);
      if (isSeeSafe(block, move)) append(block, move);
    }
  };
  if (file != 7) doublePush(k - 3 * F + 1, k - 2 * F + 1, eastLanding);
  if (file != 0) doublePush(k - 3 * F - 1, k - 2 * F - 1, westLanding);
}

template <int US>
void checks(SearchBlock& block, Bitboard targets, Move deferred1, Move deferred2) {
  constexpr int THEM = US ^ 1;
  const Bitboard* own = block.pieceBitboards[US];
  const int k = block.kingSquare[THEM];
  const Bitboard destinations = ~block.occupied | targets;
  const Bitboard kingDiagonals = bishopAttacksFrom(block, k);
  const Bitboard kingLines = rookAttacksFrom(block, k);
  if (!openMoveList(block)) return;

  for (Bitboard set = own[KNIGHT]; set;) {
    int from = popLowestBit(set);
    appendIfSafe(block, from, knightAttacks[from] & knightAttacks[k] & destinations);
  }

  // Diagonal sliders: discovered checks through a sole blocker, else direct checks.
  for (Bitboard set = own[BISHOP] | own[QUEEN]; set;) {
    int s = popLowestBit(set);
    int d = directionBetween[s][k];
    if (d >= 4) {
      int b = soleBlocker(block, s, k, d);
      if (b != NO_SQUARE && (colourOfWord(block.board[b]) == US || (squareBit[b] & targets))) {
        appendDiscovered<US>(block, s, b, d, targets, deferred1, deferred2);
        continue;
      }
    }
    if (typeOfWord(block.board[s]) == BISHOP) {
      appendIfSafe(block, s, bishopAttacksFrom(block, s) & kingDiagonals & destinations);
      continue;
    }
    // A queen's orthogonal move to an orthogonal check comes with the rooks.
    for (Bitboard to = queenAttacksFrom(block, s) & (kingDiagonals | kingLines) & destinations; to;) {
      int t = popLowestBit(to);
      if (directionBetween[s][t] < 4 && directionBetween[k][t] < 4) continue;
      Move move = pieceMove(block, s, t);
      if (isSafeDestination(block, move)) append(block, move);
    }
  }

  // Orthogonal sliders; an enemy blocker outside targets stops this slider altogether.
  for (Bitboard set = own[ROOK] | own[QUEEN]; set;) {
    int s = popLowestBit(set);
    int d = directionBetween[s][k];
    if (d >= 0 && d < 4) {
      int b = soleBlocker(block, s, k, d);
      if (b != NO_SQUARE) {
        if (colourOfWord(block.board[b]) == US || (squareBit[b] & targets))
          appendDiscovered<US>(block, s, b, d, targets, deferred1, deferred2);
        continue;
      }
    }
    appendIfSafe(block, s, rookAttacksFrom(block, s) & kingLines & destinations);
  }

  appendPawnChecks<US>(block, k, targets, 0, false);
}

// Discovered checks of generateForcingChecks: the own man on b is the only
// man between the slider and the enemy king along d. Moves that the direct
// checks may have listed already are not listed twice.
template <int US>
void appendForcingDiscovered(SearchBlock& block, int b, int d, Bitboard targets) {
  const int k = block.kingSquare[US ^ 1];
  const Bitboard destinations = ~block.occupied | targets;
  switch (typeOfWord(block.board[b])) {
    case PAWN: appendBlockerPawnMoves<US>(block, b, d, targets); break;
    case KNIGHT:
      for (Bitboard set = knightAttacks[b] & destinations; set;) {
        int to = popLowestBit(set);
        Move move = pieceMove(block, b, to);
        if ((knightAttacks[to] & squareBit[k]) && isListed(block, move)) continue;
        append(block, move);
      }
      break;
    case BISHOP: {
      const Bitboard checking = bishopAttacksFrom(block, k);
      for (Bitboard line : {diagH1A8AttacksFrom(block, b), diagA1H8AttacksFrom(block, b)})
        for (Bitboard set = line & destinations; set;) {
          int to = popLowestBit(set);
          Move move = pieceMove(block, b, to);
          if ((checking & squareBit[to]) && isListed(block, move)) continue;
          append(block, move);
        }
      break;
    }
    case ROOK:
      appendAll(block, b, rankAttacksFrom(block, b) & destinations);
      appendAll(block, b, fileAttacksFrom(block, b) & destinations);
      break;
    case KING: {
      // Only enemy pawns and the enemy king are avoided; the next ply refutes the rest.
      const Bitboard enemyPawns = block.pieceBitboards[US ^ 1][PAWN];
      for (Bitboard set = kingAttacks[b] & destinations & ~kingAttacks[k]; set;) {
        int to = popLowestBit(set);
        int e = directionBetween[b][to];
        if (e == d || e == (d ^ 1) || (pawnAttackers[US ^ 1][to] & enemyPawns)) continue;
        append(block, pieceMove(block, b, to));
      }
      break;
    }
    default: break;
  }
}

template <int US>
void forcingChecks(SearchBlock& block, Bitboard targets, Bitboard ownAttacks) {
  constexpr int THEM = US ^ 1;
  const Bitboard* own = block.pieceBitboards[US];
  const int k = block.kingSquare[THEM];
  const Bitboard destinations = ~block.occupied | targets;
  const Bitboard kingDiagonals = bishopAttacksFrom(block, k);
  const Bitboard kingLines = rookAttacksFrom(block, k);
  if (!openMoveList(block)) return;

  // A knight check counts when the knight also attacks another man the
  // captures left alone, or when the king has no free square.
  const Bitboard threatened = (block.occupiedBy[THEM] ^ targets) & ~squareBit[k];
  const bool kingBoxedIn = !(kingAttacks[k] & ~ownAttacks);
  for (Bitboard set = own[KNIGHT]; set;) {
    int from = popLowestBit(set);
    for (Bitboard to = knightAttacks[from] & knightAttacks[k] & destinations; to;) {
      int t = popLowestBit(to);
      if (!(knightAttacks[t] & threatened) && !kingBoxedIn) continue;
      Move move = pieceMove(block, from, t);
      if (isSafeDestination(block, move)) append(block, move);
    }
  }

  // Each slider: its direct checks, then the discovered checks along a line of its own kind.
  for (Bitboard set = own[BISHOP] | own[ROOK] | own[QUEEN]; set;) {
    int s = popLowestBit(set);
    int type = typeOfWord(block.board[s]);
    Bitboard checking = type == BISHOP ? kingDiagonals : type == ROOK ? kingLines : kingDiagonals | kingLines;
    Bitboard reach = type == BISHOP ? bishopAttacksFrom(block, s)
                     : type == ROOK ? rookAttacksFrom(block, s)
                                    : queenAttacksFrom(block, s);
    appendIfSafe(block, s, reach & checking & destinations);
    int d = directionBetween[s][k];
    if (d < 0 || (type == BISHOP && d < 4) || (type == ROOK && d >= 4)) continue;
    int b = soleBlocker(block, s, k, d);
    if (b != NO_SQUARE && colourOfWord(block.board[b]) == US) appendForcingDiscovered<US>(block, b, d, targets);
  }

  appendPawnChecks<US>(block, k, targets, ownAttacks, true);
}

// Cheapest man of colour in set, pawns to queens, lowest square first; NO_SQUARE when none.
inline int cheapestAttacker(const SearchBlock& block, Bitboard set, int colour) {
  for (int type = PAWN; type <= QUEEN; type++) {
    Bitboard men = set & block.pieceBitboards[colour][type];
    if (men) return bitScanForward(men);
  }
  return NO_SQUARE;
}

// Sliders of either colour that stand behind the man on square on its line to
// target and so join the exchange once it has captured.
inline Bitboard uncoveredBehind(const SearchBlock& block, int square, int target, Bitboard seen) {
  int d = directionBetween[square][target];
  const Bitboard* w = block.pieceBitboards[WHITE];
  const Bitboard* b = block.pieceBitboards[BLACK];
  Bitboard sliders = (d < 4) ? w[ROOK] | w[QUEEN] | b[ROOK] | b[QUEEN] : w[BISHOP] | w[QUEEN] | b[BISHOP] | b[QUEEN];
  return lineAttacksFrom(block, square, d) & sliders & ~seen;
}

template <int US>
void gainQuiets(SearchBlock& block, int threshold) {
  using P = PawnSteps<US>;
  constexpr int THEM = US ^ 1;
  const Bitboard* own = block.pieceBitboards[US];
  const int k = block.kingSquare[THEM];
  const Bitboard empty = ~block.occupied;
  const Bitboard kingDiagonals = bishopAttacksFrom(block, k);
  const Bitboard kingLines = rookAttacksFrom(block, k);
  if (!openMoveList(block)) return;

  auto passes = [&](int from, int to) {
    uint32_t word = block.board[from];
    return maxGainTable[word][from | to << 6].load(std::memory_order_relaxed) >= threshold;
  };
  auto appendPassing = [&](int from, Bitboard set) {
    while (set) {
      int to = popLowestBit(set);
      if (passes(from, to)) append(block, makeMoveWord(from, to));
    }
  };

  for (Bitboard set = shiftBy(own[PAWN] & P::PUSHERS, P::FORWARD) & empty; set;) {
    int ahead = popLowestBit(set);
    int from = ahead - P::FORWARD;
    int twoAhead = ahead + P::FORWARD;
    if ((squareBit[from] & P::START_RANK) && block.board[twoAhead] == EMPTY && passes(from, twoAhead))
      append(block, makeMoveWord(from, twoAhead, MOVE_PAWN | MOVE_DOUBLE_PUSH));
    if (passes(from, ahead)) append(block, makeMoveWord(from, ahead, MOVE_PAWN));
  }
  for (Bitboard set = own[KNIGHT]; set;) {
    int from = popLowestBit(set);
    appendPassing(from, knightAttacks[from] & ~knightAttacks[k] & empty);
  }
  for (Bitboard set = own[QUEEN]; set;) {
    int from = popLowestBit(set);
    appendPassing(from, queenAttacksFrom(block, from) & ~(kingDiagonals | kingLines) & empty);
  }
  for (Bitboard set = own[BISHOP]; set;) {
    int from = popLowestBit(set);
    appendPassing(from, bishopAttacksFrom(block, from) & ~kingDiagonals & empty);
  }
  for (Bitboard set = own[ROOK]; set;) {
    int from = popLowestBit(set);
    appendPassing(from, rookAttacksFrom(block, from) & ~kingLines & empty);
  }
  const int king = block.kingSquare[US];
  appendPassing(king, kingAttacks[king] & empty & ~block.attackMaps[block.ply][THEM]);
}

}  // namespace

void generateChecks(SearchBlock& block, Bitboard targets, Move deferredCapture1, Move deferredCapture2) {
  if (block.sideToMove == WHITE)
    checks<WHITE>(block, targets, deferredCapture1, deferredCapture2);
  else
    checks<BLACK>(block, targets, deferredCapture1, deferredCapture2);
}

void generateForcingChecks(SearchBlock& block, Bitboard targets, Bitboard ownAttacks) {
  if (block.sideToMove == WHITE)
    forcingChecks<WHITE>(block, targets, ownAttacks);
  else
    forcingChecks<BLACK>(block, targets, ownAttacks);
}

void generateGainQuiets(SearchBlock& block, int threshold) {
  if (block.sideToMove == WHITE)
    gainQuiets<WHITE>(block, threshold);
  else
    gainQuiets<BLACK>(block, threshold);
}

int isAttackerPinned(const SearchBlock& block, int attackerSquare, int moveFrom, int moveTo) {
  if (isInCheck(block)) return 0;
  const int king = block.kingSquare[block.otherSide];
  const int d = directionBetween[attackerSquare][king];
  if (d < 0 || firstBlocker(block, attackerSquare, d) != king) return 0;
  const int pinner = firstBlocker(block, attackerSquare, d ^ 1);
  const uint32_t word = block.board[pinner];
  if (colourOfWord(word) != block.sideToMove) return 0;
  const int type = typeOfWord(word);
  if (type != QUEEN && type != (d < 4 ? ROOK : BISHOP)) return 0;
  if (pinner == moveFrom) return 0;
  // A pinned man may still capture along its pin line.
  const int e = directionBetween[moveTo][attackerSquare];
  return e != d && e != (d ^ 1);
}

int isSafeDestination(const SearchBlock& block, Move move) {
  const int from = moveFrom(move), to = moveTo(move);
  const int us = block.sideToMove, them = block.otherSide;
  const Bitboard fromTo = squareBit[from] | squareBit[to];
  if (!(block.attackMaps[block.ply][them] & fromTo)) return 1;

  // Any unpinned enemy pawn, knight or bishop on the square wins the piece.
  const Bitboard* enemy = block.pieceBitboards[them];
  for (Bitboard set = (pawnAttackers[them][to] & enemy[PAWN]) | (knightAttacks[to] & enemy[KNIGHT]) |
                      (bishopAttacksFrom(block, to) & enemy[BISHOP]);
       set;)
    if (!isAttackerPinned(block, popLowestBit(set), from, to)) return 0;
  if (move & MOVE_EN_PASSANT) return 1;

  // Static exchange on the to-square.
  const Bitboard* w = block.pieceBitboards[WHITE];
  const Bitboard* b = block.pieceBitboards[BLACK];
  const Bitboard rookLike = w[ROOK] | w[QUEEN] | b[ROOK] | b[QUEEN];
  const Bitboard bishopLike = w[BISHOP] | w[QUEEN] | b[BISHOP] | b[QUEEN];
  Bitboard attackers = (pawnAttackers[us][to] & block.pieceBitboards[us][PAWN]) |
                       (pawnAttackers[them][to] & enemy[PAWN]) | (knightAttacks[to] & (w[KNIGHT] | b[KNIGHT])) |
                       (bishopAttacksFrom(block, to) & bishopLike) | (rookAttacksFrom(block, to) & rookLike);
  attackers &= ~fromTo;
  // Sliders behind the mover see the square once it has left.
  const int line = directionBetween[from][to];
  if (line >= 0) attackers |= lineAttacksFrom(block, from, line) & (line < 4 ? rookLike : bishopLike) & ~fromTo;
  Bitboard seen = attackers | fromTo;   // squares that can never join again

  const uint32_t victim = block.board[to];
  int balance = (victim == EMPTY ? 0 : pieceValue[typeOfWord(victim)]) - pieceValue[typeOfWord(block.board[from])];
  const Bitboard enemyKingNear = kingAttacks[to] & squareBit[block.kingSquare[them]];
  const Bitboard ownKingNear = kingAttacks[to] & squareBit[block.kingSquare[us]];
  for (;;) {
    // The enemy recaptures with its cheapest man that is free to.
    int value = 0, square;
    while ((square = cheapestAttacker(block, attackers, them)) != NO_SQUARE) {
      attackers &= squareClear[square];
      if (!isAttackerPinned(block, square, from, to)) break;
    }
    if (square != NO_SQUARE) {
      value = pieceValue[typeOfWord(block.board[square])];
      if (isSliderType[typeOfWord(block.board[square])]) {
        Bitboard behind = uncoveredBehind(block, square, to, seen);
        attackers |= behind;
        seen |= behind;
      }
    } else if (enemyKingNear) {
      value = ENEMY_KING_VALUE;
    } else {
      return 1;
    }
    const int gain = balance + value;
    if (gain < 0) return 0;

    // Our cheapest man takes back; no pin test on our side.
    square = cheapestAttacker(block, attackers, us);
    if (square != NO_SQUARE) {
      attackers &= squareClear[square];
      value = pieceValue[typeOfWord(block.board[square])];
      if (isSliderType[typeOfWord(block.board[square])]) {
        Bitboard behind = uncoveredBehind(block, square, to, seen);
        attackers |= behind;
        seen |= behind;
      }
    } else {
      if (!ownKingNear) return 0;
      if (gain > ENEMY_KING_TOOK) return 1;
      value = OWN_KING_VALUE;
    }
    balance = gain - value;
    if (balance >= 0) return 1;
  }
}
