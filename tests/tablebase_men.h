#pragma once
// Shared by the tablebase tests: tables by name, and piece lists written as
// text ("Ke1 Qd1 Pe4 Pf4": a king and men of one side).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tablebases/registry.h"

inline int tableIdOf(const char* name) {
  for (int id = 1; id < TABLE_COUNT; id++)
    if (std::strcmp(tableRegistry[id].name, name) == 0) return id;
  ADD_FAILURE() << "no table " << name;
  return 0;
}

inline int squareOf(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// The list of one side; men of a kind fill its row in the order written.
inline PieceList menFromText(const char* text) {
  PieceList list{};
  int used[5] = {};
  for (const char* p = text; *p; p++) {
    const char* at = std::strchr("PNBRQK", *p);
    if (!at || !*at || !p[1] || !p[2]) continue;
    const int square = squareOf(p + 1);
    if (*p == 'K') list.king = square;
    else list.squares[at - "PNBRQK"][used[at - "PNBRQK"]++] = square;
    p += 2;
  }
  return list;
}

// The same list mirrored by a square map (file mirror, rank mirror, ...).
template <typename Map>
PieceList mappedMen(const PieceList& list, Map map) {
  PieceList out = list;
  out.king = map(list.king);
  for (auto& row : out.squares)
    for (int& s : row) s = map(s);
  return out;
}

inline int fileMirror(int s) { return s ^ 7; }
inline int rankMirror(int s) { return s ^ 56; }
inline int centreMirror(int s) { return s ^ 63; }

// The placement field of a FEN from 64 squares (a1 first), each a piece
// letter or 0 for an empty square.
inline std::string placementText(const char board[64]) {
  std::string text;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char c = board[8 * rank + file];
      if (!c) {
        empty++;
        continue;
      }
      if (empty) text += char('0' + empty);
      empty = 0;
      text += c;
    }
    if (empty) text += char('0' + empty);
    if (rank) text += '/';
  }
  return text;
}
