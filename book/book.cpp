// The opening book: no book file is read yet.
#include "book/book.h"

void probeBook(int section, Move* move, int display) {}
void learnBook(int score) {}
int openBook() { return 0; }
void closeBook() {}
