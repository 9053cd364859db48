#pragma once
// The opening book. Until the book file can be read the engine has no book:
// a probe picks nothing and learning changes nothing.
#include "board/position.h"

// Book sections: 0 and 1 shared, 2 for white to move, 3 for black to move.
// Writes the chosen move only when one is picked; display 1 prints the "bk" table.
void probeBook(int section, Move* move, int display);
// Marks the book moves the engine played by the score of its last search.
void learnBook(int score);
// 1 when the book file was opened; a missing book is no error.
int openBook();
void closeBook();
