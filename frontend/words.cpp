// Words of a command line or a configuration line.
#include "frontend/words.h"

#include <cctype>
#include <cstring>

// For "  go infinite" the word is "go", the blank after it becomes its terminator and cursor moves
// on to "infinite".
char* takeWord(char*& cursor, const char* separators) {
  char* word = cursor + std::strspn(cursor, separators);
  if (*word == '\0') {
    cursor = word;
    return nullptr;
  }
  char* end = word + std::strcspn(word, separators);
  cursor = end;
  // At the text's end cursor stays on its terminator, so every later call returns null.
  if (*end != '\0') {
    *end = '\0';
    cursor = end + 1;
  }
  return word;
}

int equalIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return 0;
  // The loop stops at the shorter text's end, so texts of different lengths compare unequal here.
  return *a == *b;
}
