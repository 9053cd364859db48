#pragma once
// The engine's settings: the flag word, numeric and text settings with their
// defaults, the configuration file, and the two words through which the
// protocol handlers steer the game loop (pendingCommand) and a running search
// (abortCode).
#include <atomic>
#include <cstdint>

constexpr uint32_t FLAG_XBOARD = 0x1;
constexpr uint32_t FLAG_UCI = 0x2;
constexpr uint32_t FLAG_POST = 0x4;
constexpr uint32_t FLAG_PONDER = 0x8;
constexpr uint32_t FLAG_LEARN = 0x10;
constexpr uint32_t FLAG_RESIGN = 0x20;
constexpr uint32_t FLAG_COMPUTER_OPPONENT = 0x40;
constexpr uint32_t FLAG_DEBUG = 0x80;
constexpr uint32_t FLAG_CHESS960 = 0x100;
constexpr uint32_t FLAG_CASTLE_BY_FILE = 0x200;
constexpr uint32_t FLAG_FILE_INPUT = 0x400;
constexpr uint32_t FLAG_PRESERVE_HASH = 0x800;

// Work a protocol handler leaves for the game loop.
constexpr int CMD_NONE = 0;
constexpr int CMD_NEW_GAME = 1;
constexpr int CMD_UNDO = 2;
constexpr int CMD_GO = 6;
constexpr int CMD_FORCE = 7;
constexpr int CMD_SET_POSITION = 9;
constexpr int CMD_ANALYZE = 10;
constexpr int CMD_QUIT = 11;

// Requests to a running search, turned into stop flags by its time check.
constexpr int ABORT_NONE = 0;
constexpr int ABORT_MOVE_NOW = 1;
constexpr int ABORT_STOP = 2;
constexpr int ABORT_PONDERHIT = 3;

// Capacity of a text setting, terminator included: a value of any length an
// input line, a configuration line or a handheld option carries, so a path
// the system takes is kept whole. setTextSetting refuses a longer text.
constexpr int SETTING_TEXT_SIZE = 4096;
constexpr uint32_t DEFAULT_TRANS_MASK = 0x7ffffc;   // 64 MB of 8-byte slots, minus 4

// Written by the main thread only (the handlers run on it, also inside a search).
extern uint32_t engineFlags;
extern int pendingCommand;
extern std::atomic<int> abortCode;   // the handheld host may set it from another thread
// 1 in analysis mode (written by the game loop and the protocol handlers; the
// move generators read it on every search thread to add bishop promotions).
extern std::atomic<int> analyzing;

extern uint32_t transMask;           // hash slots - 4
extern char bookPath[SETTING_TEXT_SIZE];
extern char egtbPath[SETTING_TEXT_SIZE];
extern int egtbCacheMB;
extern int maxThreads;
extern int multiPV;
extern int pruningLevel;
extern int drawContemptScore;
extern int minEgtbDepth;
extern int materialImportance;
extern int minorVsPawnsScore;
extern int rookVsPawnsScore;
extern int rookVsMinorScore;
extern int twoMinorsVsRookScore;
extern int threeMinorsVsQueenScore;
extern int twoRooksVsQueenScore;
// A number setting by its option name, taken as it comes (unclamped).
struct NumberOption {
  const char* name;
  int* setting;
};
// The settings the material table is built from, by their option names.
extern const NumberOption materialOptions[7];
extern char analysisFilePath[SETTING_TEXT_SIZE];   // empty = no analysis file
extern int analysisMinDepth;

constexpr int CONFIG_FILE_LIMIT = 65536;   // bytes of ./vesk.cfg read at most

// Sets every setting to its default, then applies ./vesk.cfg (the handheld
// library has its own, handheld/options.h).
void readConfig();
// Applies the configuration file at path when it is a regular file that can
// be read, up to CONFIG_FILE_LIMIT bytes; nothing when it is missing.
void applyConfigFile(const char* path);
// Sets every setting to its default (the first step of readConfig).
void setDefaultSettings();
// Applies one configuration-file line; unknown keys and lines without a value
// are ignored. The handheld build knows fewer keys and takes most of them in
// upper case only.
void applyConfigLine(const char* line);
// transMask for a table of the given megabytes: clamped to 8..1024, rounded down to a power of two.
uint32_t hashMaskForMegabytes(long long megabytes);
// Copies text into a text setting: 1 when stored, 0 when it is longer than
// the setting holds, and then the setting keeps its value (a path cut short
// names another file, or drops directories from a list); the caller says so.
int setTextSetting(char* setting, const char* text);
