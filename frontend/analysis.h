#pragma once
// The analysis file: the transposition table of a long analysis kept on disk
// for its position (the setting analysisFilePath names it, empty = none), so
// that a later analysis of the same position in another run starts from it.

// "/AI": prints the file's table size, position and board, and the best root
// moves its entries hold with their lines. Ends in xboard mode with the file's
// position set up, its entries in the table (resized to the file's size). A
// file that cannot be opened, or that holds no analysis, gets a line saying
// so and nothing else.
void viewAnalysisFile(const char* path);

// Writes the table for the game position. An existing file is replaced only
// when it holds this position for a table of this size, and only once the new
// one is complete: that is written to a file the save creates beside it under
// a new name, which then takes its place (or is removed when the save fails);
// no other file is touched. Slots shallower than analysisMinDepth are left out.
void saveAnalysis();
// Fills the table from the file when it holds the game position for a table
// of this size; the entries take the current age. Anything else is ignored.
void loadAnalysis();

// "Delete Analysis File": deletes the file analysisFilePath names, but only
// when it is a regular file that holds an analysis (its FEN, the zero byte
// after it and a slot count that fits the file's length); says nothing.
void deleteAnalysisFile();
