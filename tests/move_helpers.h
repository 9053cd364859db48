#pragma once
// Shared by the move tests: table set-up, position set-up, finding a listed
// move by its text, and field-by-field checks of a block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/check.h"
#include "board/consistency.h"
#include "board/fen.h"
#include "board/movelist.h"
#include "eval/evaluate.h"
#include "frontend/settings.h"
#include "tests/engine_tables.h"

inline void initMoveTables() { initEngineTables(); }

// Sets rootBlock from a FEN and evaluates it, so the ply's attack maps are current.
inline SearchBlock& setUpFen(const char* fen) {
  initMoveTables();
  engineFlags = FLAG_XBOARD | FLAG_POST;
  analyzing.store(0);
  EXPECT_EQ(setPositionFromFen(fen), 1) << fen;
  std::memset(rootBlock.killers, 0, sizeof rootBlock.killers);
  evaluate(rootBlock, -MATE_SCORE, MATE_SCORE);
  return rootBlock;
}

inline int squareFromText(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// The move of the full pseudo-legal list whose coordinate text is text ("e7e8n"
// for an under-promotion; a promotion without a letter is the queen's), an
// ordinary move before a castling move of the same squares (castling only:
// only a castling move); 0 when the list has none.
inline Move listedMove(SearchBlock& b, const char* text, bool castlingOnly = false) {
  evaluate(b, -MATE_SCORE, MATE_SCORE);
  generatePseudoLegalMoves(b, 1);
  const int from = squareFromText(text), to = squareFromText(text + 2);
  int promotion = text[4] ? int(std::strchr("pnbrqk", text[4]) - "pnbrqk") : QUEEN;
  Move castling = 0;
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++) {
    Move m = b.moveStack[i].move;
    if (moveFrom(m) != from || moveTo(m) != to) continue;
    if (m & MOVE_CASTLE) castling = m;
    else if (!castlingOnly && (!(m & MOVE_PROMOTION) || movePromotion(m) == promotion)) return m;
  }
  return castling;
}

// The moves of the current ply's list, in list order.
inline std::vector<Move> plyMoves(const SearchBlock& b) {
  std::vector<Move> moves;
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++) moves.push_back(b.moveStack[i].move);
  return moves;
}

// The fields of a position that make and unmake must restore.
struct PositionFields {
  uint32_t board[128];
  int32_t sideToMove, otherSide, castleRights, epSquare, fiftyCounter;
  int32_t pieceCount[2][6], menCount, nonPawnMaterial[2];
  uint32_t materialSignature;
  Bitboard occupied, occupiedRotFile, occupiedRotA1H8, occupiedRotH1A8, occupiedBy[2], pieceBitboards[2][6];
  uint8_t pawnFiles[2][10];
  int32_t kingSquare[2];
  uint64_t hashKey, pawnKey;
  int32_t ply, gamePly;
  uint32_t checkState;
};

inline PositionFields positionFields(const SearchBlock& b) {
  PositionFields f;
  std::memset(&f, 0, sizeof f);
  std::memcpy(f.board, b.board, sizeof f.board);
  f.sideToMove = b.sideToMove;
  f.otherSide = b.otherSide;
  f.castleRights = b.castleRights;
  f.epSquare = b.epSquare;
  f.fiftyCounter = b.fiftyCounter;
  std::memcpy(f.pieceCount, b.pieceCount, sizeof f.pieceCount);
  f.menCount = b.menCount;
  f.nonPawnMaterial[0] = b.nonPawnMaterial[0];
  f.nonPawnMaterial[1] = b.nonPawnMaterial[1];
  f.materialSignature = b.materialSignature;
  f.occupied = b.occupied;
  f.occupiedRotFile = b.occupiedRotFile;
  f.occupiedRotA1H8 = b.occupiedRotA1H8;
  f.occupiedRotH1A8 = b.occupiedRotH1A8;
  f.occupiedBy[0] = b.occupiedBy[0];
  f.occupiedBy[1] = b.occupiedBy[1];
  std::memcpy(f.pieceBitboards, b.pieceBitboards, sizeof f.pieceBitboards);
  std::memcpy(f.pawnFiles, b.pawnFiles, sizeof f.pawnFiles);
  f.kingSquare[0] = b.kingSquare[0];
  f.kingSquare[1] = b.kingSquare[1];
  f.hashKey = b.hashKey;
  f.pawnKey = b.pawnKey;
  f.ply = b.ply;
  f.gamePly = b.gamePly;
  f.checkState = b.checkState[b.gamePly];
  return f;
}

inline bool operator==(const PositionFields& a, const PositionFields& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every incremental field agrees with the board words, and the check state
// with one computed from scratch (in double check the square may differ).
inline void expectConsistent(const SearchBlock& b, const char* context = "") {
  EXPECT_STREQ(positionInconsistency(b), nullptr) << context;
  uint32_t expected = computeCheckState(b), state = b.checkState[b.gamePly];
  EXPECT_EQ(state & (CHECK_FREE_BIT | DOUBLE_CHECK), expected & (CHECK_FREE_BIT | DOUBLE_CHECK)) << context;
  if (!(expected & (CHECK_FREE_BIT | DOUBLE_CHECK))) {
    EXPECT_EQ(state, expected) << context;
  }
}
