#pragma once
// History tables for ordering quiet moves: how often a piece moving to a
// square has produced a cutoff. Shared by all search threads without locks:
// relaxed atomic words, lost updates accepted (the values are statistics).
#include <atomic>
#include <cstdint>

constexpr int HISTORY_TABLES = 2;        // 1: nodes whose static score lies well below the window
constexpr int HISTORY_SQUARES = 64;      // to-square
constexpr int HISTORY_WORDS = 64;        // board word of the moving piece (colour << 4 | type)
constexpr uint32_t HISTORY_RESET_VALUE[HISTORY_TABLES] = {700, 100};

// [table][to-square][board word of the moving piece].
extern std::atomic<uint32_t> historyTable[HISTORY_TABLES][HISTORY_SQUARES][HISTORY_WORDS];

// Sets every entry of each table to its reset value (no search may be running).
void resetHistoryTable();
