// Settings with their defaults, and the configuration file ./vesk.cfg.
#include "frontend/settings.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "frontend/input.h"
#include "frontend/words.h"
#include "platform/file.h"

// Written by the main thread only, from the configuration file and the protocol commands.
uint32_t engineFlags = FLAG_XBOARD | FLAG_POST;
int pendingCommand = CMD_NONE;
std::atomic<int> abortCode{ABORT_NONE};
std::atomic<int> analyzing{0};

uint32_t transMask = DEFAULT_TRANS_MASK;
char bookPath[SETTING_TEXT_SIZE] = "VeskBook.bin";
char egtbPath[SETTING_TEXT_SIZE] = "";
int egtbCacheMB = 32;
int maxThreads = 1;
int multiPV = 1;
int pruningLevel = 0;
int drawContemptScore = 0;
int minEgtbDepth = 3;
int materialImportance = 0;
int minorVsPawnsScore = 0;
int rookVsPawnsScore = 0;
int rookVsMinorScore = 0;
int twoMinorsVsRookScore = 0;
int threeMinorsVsQueenScore = 0;
int twoRooksVsQueenScore = 0;

const NumberOption materialOptions[7] = {
    {"minor_vs_pawns_score", &minorVsPawnsScore},
    {"rook_vs_pawns_score", &rookVsPawnsScore},
    {"rook_vs_minor_score", &rookVsMinorScore},
    {"twominors_vs_rook_score", &twoMinorsVsRookScore},
    {"threeminors_vs_queen_score", &threeMinorsVsQueenScore},
    {"tworooks_vs_queen_score", &twoRooksVsQueenScore},
    {"materialimportance", &materialImportance},
};
char analysisFilePath[SETTING_TEXT_SIZE] = "";
int analysisMinDepth = 0;

// A configuration line is read in pieces of at most this many characters,
// terminator included; each piece counts as a line of its own.
constexpr int CONFIG_PIECE_SIZE = 255;
// So a text setting takes every value a piece or an input line carries whole.
static_assert(CONFIG_PIECE_SIZE <= SETTING_TEXT_SIZE && INPUT_BUFFER_SIZE <= SETTING_TEXT_SIZE);

// How a key may be written. The console program takes every key in any
// case. The handheld library's file knows all keys but the thread and
// analysis ones, and only PONDER and BOOK_PATH in any case.
enum class KeyCase : uint8_t {
  ANY,              // in any case, in both builds
  HANDHELD_UPPER,   // the handheld build: exactly in upper case
  CONSOLE_ONLY,     // unknown to the handheld build
};

static bool keyMatches(const char* written, const char* key, KeyCase rule) {
#ifdef VESK_HANDHELD
  if (rule == KeyCase::CONSOLE_ONLY) return false;
  if (rule == KeyCase::HANDHELD_UPPER) return std::strcmp(written, key) == 0;
#endif
  return equalIgnoringCase(written, key);
}

// Keys that set a number, clamped to their bounds.
struct NumberKey {
  const char* key;
  int* setting;
  int lowest;
  int highest;
  KeyCase rule;
};

static const NumberKey numberKeys[] = {
    {"EGTB_CACHE_SIZE", &egtbCacheMB, 32, 128, KeyCase::HANDHELD_UPPER},
    {"MAX_THREADS", &maxThreads, 1, MAX_THREADS, KeyCase::CONSOLE_ONLY},
    {"MINOR_VS_PAWNS_SCORE", &minorVsPawnsScore, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"ROOK_VS_PAWNS_SCORE", &rookVsPawnsScore, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"ROOK_VS_MINOR_SCORE", &rookVsMinorScore, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"TWO_MINORS_VS_ROOK_SCORE", &twoMinorsVsRookScore, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"THREE_MINORS_VS_QUEEN_SCORE", &threeMinorsVsQueenScore, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"TWO_ROOKS_VS_QUEEN_SCORE", &twoRooksVsQueenScore, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"MATERIAL_IMPORTANCE", &materialImportance, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"MIN_EGTB_DEPTH", &minEgtbDepth, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"DRAW_CONTEMPT_SCORE", &drawContemptScore, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"PRUNING_LEVEL", &pruningLevel, INT_MIN, INT_MAX, KeyCase::HANDHELD_UPPER},
    {"SAVE_ANALYSIS_MIN_DEPTH", &analysisMinDepth, INT_MIN, INT_MAX, KeyCase::CONSOLE_ONLY},
};

// Keys that set a flag with the value 1; no key ever clears one.
struct FlagKey {
  const char* key;
  uint32_t flag;
  KeyCase rule;
};

static const FlagKey flagKeys[] = {
    {"PONDER", FLAG_PONDER, KeyCase::ANY},
    {"LEARN", FLAG_LEARN, KeyCase::HANDHELD_UPPER},
    {"RESIGN", FLAG_RESIGN, KeyCase::HANDHELD_UPPER},
    {"PRESERVE_HASH", FLAG_PRESERVE_HASH, KeyCase::HANDHELD_UPPER},
};

int setTextSetting(char* setting, const char* text) {
  const size_t length = std::strlen(text);
  if (length >= size_t(SETTING_TEXT_SIZE))
    return 0;
  std::memcpy(setting, text, length + 1);
  return 1;
}

uint32_t hashMaskForMegabytes(long long megabytes) {
  // Clamped before any multiplication, so that no value can overflow.
  if (megabytes < 8)
    megabytes = 8;
  if (megabytes > 1024)
    megabytes = 1024;
  uint32_t slots = uint32_t(megabytes) * (1024 * 1024 / 8);
  return std::bit_floor(slots) - 4;
}

void setDefaultSettings() {
  setTextSetting(bookPath, "VeskBook.bin");
  engineFlags = FLAG_XBOARD | FLAG_POST;
  transMask = DEFAULT_TRANS_MASK;
  egtbPath[0] = '\0';
  egtbCacheMB = 32;
  maxThreads = 1;
  multiPV = 1;
  minorVsPawnsScore = 0;
  rookVsPawnsScore = 0;
  rookVsMinorScore = 0;
  twoMinorsVsRookScore = 0;
  threeMinorsVsQueenScore = 0;
  twoRooksVsQueenScore = 0;
  materialImportance = 0;
  minEgtbDepth = 3;
  drawContemptScore = 0;
  pruningLevel = 0;
  analysisMinDepth = 0;
  analysisFilePath[0] = '\0';
}

// The leading decimal integer of text (0 when it does not begin with one),
// saturated at the bounds of a 64-bit number.
static long long leadingNumber(const char* text) { return std::strtoll(text, nullptr, 10); }

void applyConfigLine(const char* line) {
  char text[CONFIG_PIECE_SIZE];
  std::strncpy(text, line, CONFIG_PIECE_SIZE - 1);
  text[CONFIG_PIECE_SIZE - 1] = '\0';

  // The key runs up to a blank or tab; the value follows after any equals
  // signs and tabs and runs up to the next one or the line end. A key joined
  // to its value by "=" is therefore no key at all.
  char* cursor = text;
  const char* key = takeWord(cursor, " \t");
  if (!key)
    return;
  char* value = takeWord(cursor, "=\t\r\n");
  if (!value)
    return;
  value += std::strspn(value, " ");
  long long number = leadingNumber(value);

  for (const FlagKey& entry : flagKeys)
    if (keyMatches(key, entry.key, entry.rule)) {
      if (number == 1)
        engineFlags |= entry.flag;
      return;
    }
  for (const NumberKey& entry : numberKeys)
    if (keyMatches(key, entry.key, entry.rule)) {
      *entry.setting = int(number < entry.lowest ? entry.lowest : number > entry.highest ? entry.highest : number);
      return;
    }
  // A text value is part of a piece, which every text setting holds whole.
  if (keyMatches(key, "TT_SIZE", KeyCase::HANDHELD_UPPER))
    transMask = hashMaskForMegabytes(number);
  else if (keyMatches(key, "EGTB_PATH", KeyCase::HANDHELD_UPPER))
    setTextSetting(egtbPath, value);
  else if (keyMatches(key, "BOOK_PATH", KeyCase::ANY) && *value)
    setTextSetting(bookPath, value);
  else if (keyMatches(key, "SAVE_ANALYSIS_FILE", KeyCase::CONSOLE_ONLY) && *value)
    setTextSetting(analysisFilePath, value);
}

#ifndef VESK_HANDHELD
void readConfig() {
  setDefaultSettings();
  applyConfigFile("./vesk.cfg");
}
#endif

void applyConfigFile(const char* path) {
  // Only a regular file: a device or a pipe in its place could block or never end.
  std::FILE* file = openRegularFile(path, "r");
  if (!file)
    return;
  char piece[CONFIG_PIECE_SIZE];
  while (std::ftell(file) < CONFIG_FILE_LIMIT && std::fgets(piece, CONFIG_PIECE_SIZE, file))
    applyConfigLine(piece);
  std::fclose(file);
}
