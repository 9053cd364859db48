#pragma once
// Creation and release of the engine tables, and the status block.

// Creates the engine tables and starts a new game. Returns 1 when all tables
// exist, 0 when memory ran out (after printing the error).
int initApp();
// Releases what initApp created; safe to call when nothing exists.
void freeAll();
// 1 between a successful initApp and the next freeAll: the engine is ready for a protocol.
int engineTablesExist();
// Prints the memory, tablebase and thread report given after "uci" and "xboard".
void printStatus();
