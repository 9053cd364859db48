// The PGN reader of book building. A game is found by its Result tag; its
// move text starts at the first later line that is no tag and holds "1.",
// and ends at the next tag line, the end of the file or move 26.
#include "book/pgn.h"

#include <cstring>

static const char RESULT_TAG_TEXT[] = "esult \"";
static const char CUT_TEXT[] = "26.";
static_assert(PGN_LAST_MOVE == 25, "the move text is cut at the move after the last one");

static bool isBlank(char c) { return c >= 1 && c <= 32; }

// Reads the next whole line without its line end; only the first
// PGN_LINE_SIZE - 1 characters are kept. Returns false at the end of the file.
static bool readLine(PgnReader& reader) {
  if (reader.lineHeld) {
    reader.lineHeld = false;
    return true;
  }
  size_t length = 0;
  bool readAny = false;
  char piece[256];
  while (std::fgets(piece, sizeof piece, reader.file)) {
    readAny = true;
    size_t pieceLength = std::strlen(piece);
    const bool ended = pieceLength > 0 && piece[pieceLength - 1] == '\n';
    const size_t room = PGN_LINE_SIZE - 1 - length;
    const size_t taken = pieceLength < room ? pieceLength : room;
    std::memcpy(reader.line + length, piece, taken);
    length += taken;
    if (ended) break;
  }
  while (length > 0 && (reader.line[length - 1] == '\n' || reader.line[length - 1] == '\r')) length--;
  reader.line[length] = '\0';
  return readAny;
}

static bool isTagLine(const char* line) { return line[0] == '['; }
static bool isResultTag(const char* line) { return isTagLine(line) && std::strstr(line, RESULT_TAG_TEXT); }

// A FEN tag, or SetUp "1": the moves start from another position.
static bool isSetUpTag(const char* line) {
  return !std::strncmp(line, "[FEN ", 5) || !std::strncmp(line, "[SetUp \"1\"", 10);
}

static int resultOf(const char* tagLine) {
  const char* value = std::strstr(tagLine, RESULT_TAG_TEXT) + sizeof RESULT_TAG_TEXT - 1;
  if (!std::strncmp(value, "1-0", 3)) return 1;
  if (!std::strncmp(value, "0-1", 3)) return -1;
  return 0;
}

// Appends line to the text after a line feed. A line that does not fit is cut
// after its last whole word that does; returns false once the text is full.
static bool appendLine(char* text, size_t& length, const char* line) {
  const size_t separator = length > 0 ? 1 : 0;
  const size_t free = PGN_MOVE_TEXT_SIZE - 1 - length;
  const size_t room = free > separator ? free - separator : 0;
  size_t count = std::strlen(line);
  const bool fits = count <= room;
  if (!fits) {
    count = room;
    while (count > 0 && !isBlank(line[count])) count--;
  }
  if (count > 0) {
    if (separator) text[length++] = '\n';
    std::memcpy(text + length, line, count);
    length += count;
  }
  text[length] = '\0';
  return fits;
}

void startPgnReader(PgnReader& reader, std::FILE* file) {
  reader.file = file;
  reader.line[0] = '\0';
  reader.lineHeld = false;
}

int readPgnGame(PgnReader& reader, char* moveText, int& result) {
  // The tags up to the Result tag. Move text without a Result tag before it
  // belongs to a game that is not read, and so do its tags.
  bool setUp = false;
  for (;;) {
    if (!readLine(reader)) return PGN_END;
    const char* line = reader.line;
    if (isSetUpTag(line)) setUp = true;
    else if (!isTagLine(line) && line[0]) setUp = false;
    if (isResultTag(line)) break;
  }
  result = resultOf(reader.line);

  // The first move line. Another game's Result tag first: this one has no moves.
  for (;;) {
    if (!readLine(reader)) return PGN_END;
    const char* line = reader.line;
    if (isResultTag(line)) {
      reader.lineHeld = true;
      return PGN_SKIPPED;
    }
    if (isSetUpTag(line)) setUp = true;
    if (!isTagLine(line) && std::strstr(line, "1.")) break;
  }

  size_t length = 0;
  moveText[0] = '\0';
  for (bool first = true;; first = false) {
    if (!first) {
      if (!readLine(reader)) break;
      if (isTagLine(reader.line)) {
        reader.lineHeld = true;
        break;
      }
    }
    char* cut = std::strstr(reader.line, CUT_TEXT);
    if (cut) *cut = '\0';
    if (!appendLine(moveText, length, reader.line) || cut) break;
  }
  return setUp ? PGN_SKIPPED : PGN_GAME;
}
