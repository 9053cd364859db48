#pragma once
// What the console program does before it reads commands: its name, the
// banner and the command line.

constexpr int ENGINE_NAME_SIZE = 16;   // capacity of engineName, terminator included

// The engine's name for the banner, "id name" and "myname"; set by setEngineName.
extern char engineName[ENGINE_NAME_SIZE];

// Names the engine after the program path as invoked: a point and the digit
// are appended when its fifth character is a digit from 1 to 9.
void setEngineName(const char* programPath);
// Prints the engine name and the line of its makers.
void printBanner();
// Checks the command-line arguments and runs a command-line job. Returns -1
// when the engine goes on to read commands; otherwise the program ends with
// the returned exit code: 0 after a job or a wrong argument, 1 when building
// a book failed.
int runCommandLine(int argumentCount, char** arguments);
