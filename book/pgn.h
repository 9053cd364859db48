#pragma once
// Reading PGN files game by game for book building: each game's result and
// its move text up to move 25.
#include <cstdio>

constexpr int PGN_MOVE_TEXT_SIZE = 2048;   // move text of one game, terminator included
// Kept part of one line, terminator included: one more than the move text
// holds, so a line cut here never fits the move text whole.
constexpr int PGN_LINE_SIZE = PGN_MOVE_TEXT_SIZE + 1;
constexpr int PGN_LAST_MOVE = 25;          // moves after this one are not read

constexpr int PGN_END = 0;        // no further game in the file
constexpr int PGN_GAME = 1;       // a game to replay
constexpr int PGN_SKIPPED = 2;    // a game that does not start from the standard position, or has no moves

struct PgnReader {
  std::FILE* file;
  char line[PGN_LINE_SIZE];
  bool lineHeld;        // line was read but belongs to the next game
};

// Starts reading the open file from its current position.
void startPgnReader(PgnReader& reader, std::FILE* file);
// Reads the next game that has a Result tag: result gets +1 for "1-0", -1 for
// "0-1", 0 for anything else; moveText (PGN_MOVE_TEXT_SIZE bytes) gets its
// move text, cut before "26." and, when longer than the buffer, after its
// last whole word that fits.
int readPgnGame(PgnReader& reader, char* moveText, int& result);
