#pragma once
// Book learning: once the engine's own search, some moves after it left the
// book, judges the game decided, the book moves it played are marked good or
// bad in the book file.

constexpr int BOOK_LEARN_SCORE = 200;   // centipawns that decide a game for learning

// Learns from score (the last search score, engine's view): a win (>= 200)
// only against a computer opponent, a loss (<= -200) always; a loss late in a
// long book line also bars the last two book moves for a while. Needs an open
// book, lastBookPly >= 4, at least five plies since it and a game from the
// standard start position. rootBlock holds the game position again on return.
void learnBook(int score);
