#pragma once
// The opening book as the game loop and the protocols use it: the file
// (open, close), the move choice and listing, learning, and the book's
// random generator.
#include "book/bookfile.h"
#include "book/learn.h"
#include "book/probe.h"
#include "book/random.h"
