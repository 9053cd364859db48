#pragma once
// The UCI protocol.

// Handles one UCI command line: command is its lower-cased first word,
// arguments the rest of the line (words separated by blanks or tabs, cut in place).
void handleUci(char* command, char* arguments);
