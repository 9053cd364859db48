// Building an opening book from a PGN file.
#include "book/build.h"

void createBook(const char* pgnPath) {}
