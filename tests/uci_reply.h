/*
 * Builds the exact text the engine prints in answer to "uci": the identity lines, one option line
 * per setting with its type, default and range, and the closing uciok. Only the Hash and
 * MaxThreads defaults vary with the arguments. The UCI_Chess960 line appears only in builds
 * without VESK_NO_CHESS960, matching the option the engine then offers.
 */
#pragma once
// The reply to "uci" of an engine whose settings are the defaults apart from
// the table size and the thread count.
#include <string>

// The defaults of 64 MB and one thread are what a freshly started program reports, matching the
// 65536 KB table in the program tests' status text.
inline std::string uciHandshake(int hashMegabytes = 64, int threads = 1) {
  return "id name Vesk 4.6\nid author Tobrin\n"
         "option name Hash type spin default " + std::to_string(hashMegabytes) + " min 1 max 1024\n"
         "option name NalimovPath type string default \n"
         "option name NalimovCache type spin default 1 min 1 max 128\n"
         "option name MaxThreads type spin default " + std::to_string(threads) + " min 1 max 16\n"
         "option name MultiPV type spin default 1 min 1 max 5\n"
         "option name UCI_Opponent type string\n"
#ifndef VESK_NO_CHESS960
         "option name UCI_Chess960 type check default false\n"
#endif
         "option name Ponder type check default false\n"
         "option name CanResign type check default false\n"
         "option name OwnBook type check default true\n"
         "option name EnableBookLearning type check default false\n"
         "option name BookPath type string default VeskBook.bin\n"
         "option name PreserveHash type check default false\n"
         "option name Clear Hash type button\n"
         "option name SaveAnalysisFile type string default \n"
         "option name SaveAnalysisMinDepth type spin default 0 min 0 max 32\n"
         "option name Delete Analysis File type button\n"
         "option name PruningLevel type spin default 0 min -1000 max 100\n"
         "option name DrawContemptScore type spin default 0 min -100 max 100\n"
         "option name MinEgtbDepth type spin default 3 min 2 max 100\n"
         "option name MaterialImportance type spin default 0 min -100 max 100\n"
         "option name Minor_vs_Pawns_Score type spin default 0 min -100 max 100\n"
         "option name Rook_vs_Pawns_Score type spin default 0 min -100 max 100\n"
         "option name Rook_vs_Minor_Score type spin default 0 min -30 max 30\n"
         "option name TwoMinors_vs_Rook_Score type spin default 0 min -100 max 100\n"
         "option name ThreeMinors_vs_Queen_Score type spin default 0 min -100 max 100\n"
         "option name TwoRooks_vs_Queen_Score type spin default 0 min -60 max 60\n"
         "uciok\n";
}
