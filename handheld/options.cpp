// The handheld library's settings: defaults, configuration file and the
// host's option calls.
#include "handheld/options.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/book.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "frontend/game.h"
#include "frontend/settings.h"
#include "handheld/engine_api.h"
#include "handheld/engine_state.h"
#include "search/history.h"
#include "search/tt.h"

namespace {

constexpr uint32_t HANDHELD_TRANS_MASK = 8188;   // 8192 slots: a 64 KB table, the default and the smallest
constexpr int MULTI_PV_MOST = 5;

// Every option value the host can pass fits a text setting whole, and so
// does the default book path of any build.
static_assert(OPTION_VALUE_SIZE <= SETTING_TEXT_SIZE);
static_assert(std::char_traits<char>::length(HANDHELD_BOOK_PATH) < size_t(SETTING_TEXT_SIZE));

bool isTrue(const char* value) { return value[0] == 't' || value[0] == 'T'; }

void setFlag(uint32_t flag, const char* value) {
  if (isTrue(value))
    engineFlags |= flag;
  else
    engineFlags &= ~flag;
}

int numberOf(const char* value) {
  const long long number = std::strtoll(value, nullptr, 10);
  return int(number < INT32_MIN ? INT32_MIN : number > INT32_MAX ? INT32_MAX : number);
}

// A library that has lost a table searches no more until the next IsReady
// makes it whole again.
int tableLost() {
  engineReady = 0;
  return 0;
}

// A material option: a new number rebuilds matInfo and empties the tables
// that hold scores made with the old one. The old matInfo goes back to the
// host before the new one is asked for, so that a host short of memory need
// not hold both.
int setMaterialOption(int& setting, int number) {
  if (number == setting) return 1;
  setting = number;
  if (!engineReady) return 1;
  clearHashTables();
  freeMatInfo();
  buildMatInfo();
  return matInfo ? 1 : tableLost();
}

// A new table size: the old table goes back to the host first, for the same
// reason. When the size asked for is refused, smaller ones are tried down to
// the smallest; only the size asked for counts as success.
int setHashOption(const char* value) {
  if (!engineReady) return 0;
  const uint32_t asked = hashMaskForOption(std::strtoll(value, nullptr, 10));
  for (uint32_t mask = asked; mask >= HANDHELD_TRANS_MASK; mask = (mask + TT_BUCKET_SIZE) / 2 - TT_BUCKET_SIZE)
    if (remakeHashTable(mask)) return mask == asked;
  return tableLost();
}

struct FlagOption {
  const char* name;
  uint32_t flag;
};

const FlagOption flagOptions[] = {
    {"ponder", FLAG_PONDER},
    {"preservehash", FLAG_PRESERVE_HASH},
    {"enablebooklearning", FLAG_LEARN},
    {"canresign", FLAG_RESIGN},
};

// These are taken as they come.
const NumberOption numberOptions[] = {
    {"minegtbdepth", &minEgtbDepth},
    {"drawcontemptscore", &drawContemptScore},
    {"pruninglevel", &pruningLevel},
};

// Carries out one option; 1 when it was taken.
int applyOption(const char* name, const char* value) {
  for (const FlagOption& option : flagOptions)
    if (!std::strcmp(name, option.name)) {
      setFlag(option.flag, value);
      return 1;
    }
  for (const NumberOption& option : numberOptions)
    if (!std::strcmp(name, option.name)) {
      *option.setting = numberOf(value);
      return 1;
    }
  for (const NumberOption& option : materialOptions)
    if (!std::strcmp(name, option.name)) return setMaterialOption(*option.setting, numberOf(value));

  if (!std::strcmp(name, "hash")) return setHashOption(value);
  if (!std::strcmp(name, "nalimovpath") || !std::strcmp(name, "nalimovcache") || !std::strcmp(name, "uci_opponent"))
    return 1;
  if (!std::strcmp(name, "ownbook")) {
    if (isTrue(value)) {
      gameState.bookProbeCountdown = 3;
      openBook();
    } else {
      closeBook();
    }
    return 1;
  }
  if (!std::strcmp(name, "multipv")) {
    const int lines = numberOf(value);
    multiPV = lines < 1 ? 1 : lines > MULTI_PV_MOST ? MULTI_PV_MOST : lines;
    return 1;
  }
  if (!std::strcmp(name, "clearhash")) {
    if (!engineReady) return 0;
    clearHashTables();
    return 1;
  }
  if (!std::strcmp(name, "bookpath")) {
    return setTextSetting(bookPath, value[0] ? value : HANDHELD_BOOK_PATH);
  }
  return 0;
}

}  // namespace

uint32_t hashMaskForOption(long long megabytes) {
  if (megabytes < 1) megabytes = 1;
  if (megabytes > 1024) megabytes = 1024;
  const uint32_t slots = uint32_t(megabytes) * (1024 * 1024 / sizeof(TtEntry));
  return std::bit_floor(slots) - TT_BUCKET_SIZE;
}

void setOptionDefaults() {
  setDefaultSettings();
  setTextSetting(bookPath, HANDHELD_BOOK_PATH);
  transMask = HANDHELD_TRANS_MASK;
  egtbCacheMB = 1;
  maxThreads = 1;
  minorVsPawnsScore = rookVsPawnsScore = rookVsMinorScore = 0;
  twoMinorsVsRookScore = threeMinorsVsQueenScore = twoRooksVsQueenScore = 0;
  materialImportance = 0;
  engineFlags = FLAG_UCI;
  egtbPath[0] = '\0';
  minEgtbDepth = 3;
  drawContemptScore = 0;
  pruningLevel = 0;
}

void readConfig() {
  setOptionDefaults();
  applyConfigFile(HANDHELD_CONFIG_PATH);
}

int wideToNarrow(const char16_t* text, char* out, size_t capacity) {
  size_t length = 0;
  for (const char16_t* p = text; *p; p++) {
    uint32_t code = *p;
    // A surrogate pair makes one character; a lone surrogate becomes '?'.
    if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = '?';
    }
    unsigned char bytes[4];
    size_t count;
    if (code < 0x80) {
      bytes[0] = uint8_t(code);
      count = 1;
    } else if (code < 0x800) {
      bytes[0] = uint8_t(0xC0 | code >> 6);
      bytes[1] = uint8_t(0x80 | (code & 0x3F));
      count = 2;
    } else if (code < 0x10000) {
      bytes[0] = uint8_t(0xE0 | code >> 12);
      bytes[1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
      bytes[2] = uint8_t(0x80 | (code & 0x3F));
      count = 3;
    } else {
      bytes[0] = uint8_t(0xF0 | code >> 18);
      bytes[1] = uint8_t(0x80 | ((code >> 12) & 0x3F));
      bytes[2] = uint8_t(0x80 | ((code >> 6) & 0x3F));
      bytes[3] = uint8_t(0x80 | (code & 0x3F));
      count = 4;
    }
    if (length + count >= capacity) {
      if (capacity) out[0] = '\0';
      return 0;
    }
    std::memcpy(out + length, bytes, count);
    length += count;
  }
  if (!capacity) return 0;
  out[length] = '\0';
  return 1;
}

int32_t SetOptionW(const char16_t* name, const char16_t* value) {
  char narrowName[OPTION_NAME_SIZE];
  char narrowValue[OPTION_VALUE_SIZE];
  // An over-long name or value is refused rather than cut.
  if (!name || !value || !wideToNarrow(name, narrowName, sizeof narrowName) ||
      !wideToNarrow(value, narrowValue, sizeof narrowValue))
    return 0;
  for (char* c = narrowName; *c; c++)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
  return applyOption(narrowName, narrowValue);
}

int32_t DescribeOptionW(int32_t index, char16_t* buffer, int32_t capacity, int32_t* needed) {
  static const char* const formats[] = {
      "option name \"PruningLevel\" type spin default %d min -1000 max 100",
      "option name \"MaterialImportance\" type spin default %d min -100 max 100",
      "option name \"DrawContemptScore\" type spin default %d min -100 max 100",
  };
  const int values[] = {pruningLevel, materialImportance, drawContemptScore};
  if (index < 0 || index > 2) return 0;
  char line[128];
  const int length = std::snprintf(line, sizeof line, formats[index], values[index]);
  const int32_t n = length + 1;
  if (buffer && n <= capacity)
    for (int i = 0; i < n; i++) buffer[i] = char16_t(uint8_t(line[i]));
  if (needed) *needed = n;
  return 1;
}
