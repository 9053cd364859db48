#pragma once
// The handheld library's settings: its defaults, its configuration file and
// the option calls of the host (SetOptionW and DescribeOptionW are declared
// in handheld/engine_api.h). The settings are the engine's own globals
// (frontend/settings.h); readConfig is declared there too.
#include <cstddef>
#include <cstdint>

// Where the library looks for its configuration file and its book.
#ifndef VESK_HANDHELD_DIRECTORY
#define VESK_HANDHELD_DIRECTORY "/Program Files/Vesk 4"
#endif
constexpr const char* HANDHELD_CONFIG_PATH = VESK_HANDHELD_DIRECTORY "/vesk.cfg";
constexpr const char* HANDHELD_BOOK_PATH = VESK_HANDHELD_DIRECTORY "/VeskBook.bin";

constexpr int OPTION_NAME_SIZE = 64;     // a name of at most 63 bytes, terminator included
constexpr int OPTION_VALUE_SIZE = 512;   // a value of at most 511 bytes

// The defaults of the handheld build.
void setOptionDefaults();
// Converts the zero-terminated UTF-16 text to UTF-8 in out (capacity bytes,
// terminator included). 0 when it does not fit (out then holds no text).
int wideToNarrow(const char16_t* text, char* out, size_t capacity);
// transMask for the option "hash": megabytes clamped to 1..1024 before any
// multiplication, rounded down to a power of two.
uint32_t hashMaskForOption(long long megabytes);
