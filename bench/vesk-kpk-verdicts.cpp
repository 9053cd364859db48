// Checking tool: vesk-kpk-verdicts
// Prints every legal position of king and white pawn against king, with
// either side to move, as "<FEN>\t<draw|win>": the engine's own recogniser
// set up from the FEN. bench/kpk_against_stockfish.py compares the lines
// with another engine's evaluation.
#include <cstdio>

#include "board/bitboard.h"
#include "board/fen.h"
#include "eval/material.h"
#include "eval/recognizers.h"

static bool isAdjacent(int a, int b) {
  const int dr = rankOf(a) - rankOf(b), df = fileOf(a) - fileOf(b);
  return dr >= -1 && dr <= 1 && df >= -1 && df <= 1;
}

int main() {
  initBitboards();
  initRayTables();
  buildMatInfo();
  if (!matInfo) return 1;
  char fen[128], board[FEN_TEXT_SIZE];
  for (int stm = 0; stm < 2; stm++)
    for (int pawn = 8; pawn < 56; pawn++)
      for (int strong = 0; strong < 64; strong++)
        for (int weak = 0; weak < 64; weak++) {
          if (strong == pawn || weak == pawn || strong == weak || isAdjacent(strong, weak)) continue;
          // With white to move, black cannot be in check.
          if (stm == WHITE && (pawnAttackers[WHITE][weak] & squareBit[pawn])) continue;
          char squares[64];
          for (char& c : squares) c = '.';
          squares[strong] = 'K';
          squares[weak] = 'k';
          squares[pawn] = 'P';
          int length = 0;
          for (int rank = 7; rank >= 0; rank--) {
            for (int file = 0; file < 8; file++) {
              const char c = squares[8 * rank + file];
              if (c != '.') {
                board[length++] = c;
              } else if (length && board[length - 1] >= '1' && board[length - 1] < '8' && file) {
                board[length - 1]++;
              } else {
                board[length++] = '1';
              }
            }
            if (rank) board[length++] = '/';
          }
          board[length] = '\0';
          std::snprintf(fen, sizeof fen, "%s %c - - 0 1", board, stm == WHITE ? 'w' : 'b');
          if (!setPositionFromFen(fen)) return 1;
          std::printf("%s\t%s\n", fen, isRecognizedDraw(rootBlock) ? "draw" : "win");
        }
  return 0;
}
