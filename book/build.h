#pragma once
// Building an opening book from a PGN file.

// "/CB": adds the games of the PGN file at path to the book.
void createBook(const char* pgnPath);
