#pragma once
// Words of a command line or a configuration line.

// Cuts the next word out of the text at cursor, in place: skips leading
// separators, ends the word at the next separator and moves cursor past it.
// Returns null when only separators are left.
char* takeWord(char*& cursor, const char* separators);
// 1 when the two texts are equal apart from the case of ASCII letters.
int equalIgnoringCase(const char* a, const char* b);
