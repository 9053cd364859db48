#pragma once
// Building an opening book from a PGN file ("/CB"): every position reached in
// the first 25 moves of the games is counted, and those seen in more than one
// game, or reached before game ply 40, are written as a one-section book to
// bookPath, replacing the file there.

// Returns 1 when the book was written; 0, after a message, when the PGN file
// cannot be read, memory runs out, or the book file cannot be created or
// written.
int createBook(const char* pgnPath);
