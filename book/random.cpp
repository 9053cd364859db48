// A linear congruential generator with the classic multiplier and increment;
// only the upper bits of the state are returned, as the low ones cycle fast.
#include "book/random.h"

#include <ctime>

#include "board/position.h"

// Main thread only (engine initialisation and the book probe).
static uint32_t randomState = 1;

void seedBookRandom(uint32_t seed) { randomState = seed; }

void seedBookRandomFromKey(uint32_t count) {
  constexpr uint32_t PIECE_KEYS = 2 * 6 * 64;
  const uint64_t* keys = &zobristPiece[0][0][0];
  seedBookRandom(uint32_t(keys[count % PIECE_KEYS]));
}

void seedBookRandomFromClock() { seedBookRandomFromKey(uint32_t(std::time(nullptr))); }

int bookRandom() {
  randomState = randomState * 1103515245u + 12345u;
  return int((randomState >> 16) & (BOOK_RANDOM_RANGE - 1));
}
