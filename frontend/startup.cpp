// The engine name, the banner and the command line.
#include "frontend/startup.h"

#include <cstdio>
#include <cstring>

#include "book/build.h"
#include "frontend/analysis.h"
#include "frontend/init.h"
#include "frontend/words.h"

// Set once at start-up.
char engineName[ENGINE_NAME_SIZE] = "Vesk 4.6";

void setEngineName(const char* programPath) {
  // The name is rebuilt from the fixed base on every call, so a second call never adds a second
  // suffix.
  std::strcpy(engineName, "Vesk 4.6");
  // Index 4 is the fifth character: a program invoked as "vesk2" is named "Vesk 4.6.2", which with
  // its terminator takes 11 of the 16 bytes.
  if (std::strlen(programPath) >= 5 && programPath[4] >= '1' && programPath[4] <= '9') {
    const char suffix[3] = {'.', programPath[4], '\0'};
    std::strcat(engineName, suffix);
  }
}

void printBanner() {
  std::printf("%s\n", engineName);
  std::printf("Copyright (C) 2004-2025 The Vesk developers\n");
  std::fflush(stdout);
}

int runCommandLine(int argumentCount, char** arguments) {
  // Without an option, or with "/xboard", the caller goes on to read commands.
  if (argumentCount < 2)
    return -1;
  const char* option = arguments[1];
  const char* path = argumentCount > 2 ? arguments[2] : nullptr;
  if (equalIgnoringCase(option, "/xboard"))
    return -1;
  // A job runs only when the engine tables could be created (initApp reports why not).
  int exitCode = 0;
  if (equalIgnoringCase(option, "/CB")) {
    if (!path) {
      std::printf("Please specify path to the PGN file\n");
    } else if (!initApp() || !createBook(path)) {
      exitCode = 1;
    }
  } else if (equalIgnoringCase(option, "/AI")) {
    if (!path) {
      std::printf("Please specify path to the analysis file\n");
    } else {
      // The analysis job ends with exit code 0 even when initApp fails.
      if (initApp())
        viewAnalysisFile(path);
    }
  } else {
    std::printf("Invalid option!\n");
  }
  // Every path past "/xboard" frees the tables here, whether or not a job ran.
  freeAll();
  std::fflush(stdout);
  return exitCode;
}
