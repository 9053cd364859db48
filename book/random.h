#pragma once
// The book's own pseudo-random generator: 15-bit values, the same sequence
// for a seed on every platform and build, so a book choice can be replayed.
#include <cstdint>

constexpr int BOOK_RANDOM_RANGE = 32768;   // bookRandom returns 0 .. BOOK_RANDOM_RANGE - 1

// Restarts the sequence from seed.
void seedBookRandom(uint32_t seed);
// Seeds with the low word of one of the 768 piece keys, chosen by count.
void seedBookRandomFromKey(uint32_t count);
// Seeds from the calendar time: the piece key chosen by the current second.
void seedBookRandomFromClock();
// The next value, 0 .. 32767.
int bookRandom();
