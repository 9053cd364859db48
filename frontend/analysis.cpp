// The analysis file.
#include "frontend/analysis.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "frontend/settings.h"

// The file starts with the FEN of its position and a zero byte; a longer text
// is no FEN the engine writes.
constexpr int ANALYSIS_FEN_LIMIT = 250;
constexpr int ANALYSIS_SLOT_COUNT_BYTES = 4;   // little-endian u32 after the zero byte
constexpr int ANALYSIS_ENTRY_BYTES = 8;        // a stored slot; a left-out one takes a single byte

void viewAnalysisFile(const char* path) {}

void saveAnalysis() {}
void loadAnalysis() {}

// A FEN as positionToFen writes it: the placement's eight ranks and the
// fields after it, made of the characters those use.
static bool looksLikeFen(const char* text, int length) {
  static const char FEN_CHARACTERS[] = "pnbrqkPNBRQK0123456789/ wKQkqabcdefgh-";
  int separators = 0;
  for (int i = 0; i < length && text[i] != ' '; i++)
    separators += text[i] == '/';
  if (separators != 7) return false;
  for (int i = 0; i < length; i++)
    if (!std::strchr(FEN_CHARACTERS, text[i])) return false;
  return std::strchr(text, ' ') != nullptr;
}

// 1 when the file at path is a regular file laid out as an analysis file.
static int isAnalysisFile(const char* path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return 0;
  const uintmax_t size = fs::file_size(path, error);
  if (error) return 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  unsigned char head[ANALYSIS_FEN_LIMIT + 1 + ANALYSIS_SLOT_COUNT_BYTES];
  const size_t count = std::fread(head, 1, sizeof head, file);
  std::fclose(file);

  const void* zero = std::memchr(head, 0, count < ANALYSIS_FEN_LIMIT + 1 ? count : ANALYSIS_FEN_LIMIT + 1);
  if (!zero) return 0;
  const int fenLength = int(static_cast<const unsigned char*>(zero) - head);
  if (fenLength == 0 || size_t(fenLength) + 1 + ANALYSIS_SLOT_COUNT_BYTES > count) return 0;
  if (!looksLikeFen(reinterpret_cast<const char*>(head), fenLength)) return 0;
  uint32_t slots = 0;
  for (int i = ANALYSIS_SLOT_COUNT_BYTES - 1; i >= 0; i--) slots = slots << 8 | head[fenLength + 1 + i];
  // The table has a power of two of slots, each stored in one or eight bytes.
  if (slots == 0 || (slots & (slots - 1)) != 0) return 0;
  const uintmax_t header = uintmax_t(fenLength) + 1 + ANALYSIS_SLOT_COUNT_BYTES;
  return size >= header + slots && size <= header + uintmax_t(slots) * ANALYSIS_ENTRY_BYTES;
}

void deleteAnalysisFile() {
  if (analysisFilePath[0] && isAnalysisFile(analysisFilePath)) std::remove(analysisFilePath);
}
