#pragma once
// Book move choice: the usable book moves of the game position, weighted by
// how often they were played, how well they scored, what the engine learned
// about them and their priority, and one picked at random by weight.
#include <cstdint>

#include "board/types.h"

constexpr int BOOK_CANDIDATE_LIMIT = 32;   // book moves weighed in one probe
constexpr int BOOK_LISTED_MOVES = 10;      // book moves shown by a listing

// Probes book section 0..3 for rootBlock's position (ply set to 0, its move
// list regenerated, the position unchanged). Writes move only when one is
// picked. In xboard mode it lists the moves: display 0 as a thinking line,
// display 1 as the "bk" table; under UCI nothing is printed. Every record met
// with a positive skip count has it lowered by one in the file.
void probeBook(int section, Move* move, int display);
// The weighted draw: with x = randomValue * (sum of weights) / 32768, walks
// the weights in order, skipping those <= 0, and returns the index of the
// first that takes x below 0; -1 when the first weight is not positive.
int pickBookCandidate(const int32_t* weights, int count, int randomValue);
