#pragma once
// The xboard protocol.

// Handles one xboard command line: command is its lower-cased first word,
// arguments the rest of the line (words separated by blanks or tabs, cut in place).
void handleXboard(char* command, char* arguments);
