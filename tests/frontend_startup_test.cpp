// The engine name taken from the program path.
#include <gtest/gtest.h>

#include "frontend/startup.h"

namespace {

// The digit is the fifth character of the whole path, separators included ("./ve2k" gives '2');
// "abcdx9" has 'x' there and "abc9" has no fifth character.
TEST(EngineName, DigitOneToNineAsFifthCharacterIsAppended) {
  struct Case {
    const char* programPath;
    const char* name;
  } cases[] = {
      {"abcd3", "Vesk 4.6.3"},
      {"./ve2k", "Vesk 4.6.2"},
      {"C:\\v9\\vesk.exe", "Vesk 4.6.9"},
      {"/opt1/vesk", "Vesk 4.6.1"},
      {"abcd0", "Vesk 4.6"},
      {"abcdx9", "Vesk 4.6"},
      {"abc9", "Vesk 4.6"},
      {"", "Vesk 4.6"},
  };
  for (const Case& c : cases) {
    // Each call must replace the name from the previous case: "abcd0" follows "/opt1/vesk" and
    // expects no suffix.
    setEngineName(c.programPath);
    EXPECT_STREQ(engineName, c.name) << c.programPath;
  }
}

}  // namespace
