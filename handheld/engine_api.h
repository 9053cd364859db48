#pragma once
// The handheld library's interface with its host: the record of callbacks
// the host hands over (HostInterface), the search parameters of GoA
// (GoParams) and the twelve exported functions, with C linkage. Nothing else
// of the library is visible from outside.
//
// Order of use: SetEngineStateA first; IsReady, which must return 1 before any
// other call that needs the engine (until then, and after an IsReady that
// failed, those calls do nothing and return their failure value); options
// after IsReady; NewGame at the start of a game; SetPositionA or
// SetStartPositionA before each GoA; StopEngine and PonderHit while GoA runs,
// from another thread; QuitEngine at the end. No other two calls may overlap.
#include <cstdint>

extern "C" {

// Every callback gets context first and runs on the thread of the call that
// caused it. Texts belong to the library and are valid during the call only;
// move texts are coordinate text with the promotion letter in upper case
// (e7e8Q), castling as the king's two-square move; a principal variation is
// its moves, each after a blank. On the 32-bit target the record is ten
// 32-bit words; elsewhere every field is pointer-sized, in the same order.
// The library keeps the record's address and reads it at every use: the host
// keeps it in place and unchanged while the library is in use.
struct HostInterface {
  void* reserved;   // not used by the library
  void* context;    // the host's own value
  // Search progress: depth and selective depth in plies, the node count in two halves.
  void (*progress)(void* context, int32_t depth, int32_t selDepth, uint32_t nodesLow, uint32_t nodesHigh);
  // The root move being searched and its number in the root list.
  void (*currentMove)(void* context, const char* move, int32_t number);
  // The result of GoA; ponder is null when there is no expected reply.
  void (*bestMove)(void* context, const char* move, const char* ponder);
  // A score in centipawns from the side to move's view; line 1 is the main line.
  void (*scoreCp)(void* context, int32_t depth, int32_t line, int32_t score, const char* pv);
  // A mate: its distance in plies, positive when the side to move mates.
  void (*scoreMate)(void* context, int32_t depth, int32_t line, int32_t plies, const char* pv);
  // A block of bytes for the library's tables, or null when it cannot be had.
  void* (*allocMemory)(void* context, uint32_t bytes);
  // Gives back a block of allocMemory.
  void (*freeMemory)(void* context, void* memory);
  // A search is about to start.
  void (*searchStarting)(void* context);
};
static_assert(sizeof(HostInterface) == 10 * sizeof(void*), "ten fields, each the size of a pointer");

// What GoA searches for; 0 means not given. Times in milliseconds.
struct GoParams {
  int32_t movetime;
  int32_t wtime;
  int32_t btime;
  int32_t winc;
  int32_t binc;
  int32_t infinite;    // non-zero: until StopEngine
  int32_t ponder;      // non-zero: a ponder search, until StopEngine
  int32_t depth;       // plies
  int32_t movestogo;   // moves to the time control
  int32_t mate;        // moves to mate
};
static_assert(sizeof(GoParams) == 10 * sizeof(int32_t));

#define VESK_EXPORT __attribute__((visibility("default")))

// Option description index (0..2) as one UTF-16 line into buffer when it holds
// capacity >= the line's length + 1 characters; needed receives that length + 1.
// 1 for a known index, 0 otherwise (nothing touched then).
VESK_EXPORT int32_t DescribeOptionW(int32_t index, char16_t* buffer, int32_t capacity, int32_t* needed);
// Copies the engine's name (9 characters with the terminator) and its
// maker's (7) into the two buffers; the middle argument is not read.
VESK_EXPORT void GetEngineDataW(char16_t* name, void* unused, char16_t* author);
// Searches the position set last and reports through the callbacks; returns when done.
VESK_EXPORT void GoA(const GoParams* params);
// Initialises the engine: defaults, configuration file, tables, new game,
// book. 1 when ready, 0 when memory ran out (the tables obtained stay until
// the next IsReady or QuitEngine gives them back).
VESK_EXPORT int32_t IsReady();
// Starts a new game (the hash tables are cleared).
VESK_EXPORT void NewGame();
// The opponent played the move a ponder search expected.
VESK_EXPORT void PonderHit();
// Closes the book and gives every table back.
VESK_EXPORT void QuitEngine();
// Hands over the host record.
VESK_EXPORT void SetEngineStateA(HostInterface* host);
// Sets an option by its UTF-16 name and value: 1 when taken, 0 for an unknown
// name, a refused value or a table the host would not give at the size asked
// for. A library left without a table searches nothing until the next IsReady.
VESK_EXPORT int32_t SetOptionW(const char16_t* name, const char16_t* value);
// Sets the position from a FEN and plays the moves of the list (coordinate
// texts separated by blanks; null or empty for none).
VESK_EXPORT void SetPositionA(const char* fen, const char* moves);
// The same from the start position.
VESK_EXPORT void SetStartPositionA(const char* moves);
// Stops the running search, which then reports its move.
VESK_EXPORT void StopEngine();

}  // extern "C"
