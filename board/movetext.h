#pragma once
// Moves as text: coordinate notation (what UCI speaks), SAN (xboard, the
// console and PGN files), the principal variation as one line, and the two
// parsers. Castling is written as the king's two-square move, as "O-O" /
// "O-O-O" with FLAG_CHESS960, or as the king's move onto its own rook once a
// FEN gave castling rights by file letters (FLAG_CASTLE_BY_FILE) as well, or
// without FLAG_CHESS960 when the king does not move two files. Every text
// written reads back as the same move.
#include <cstddef>

#include "board/position.h"

constexpr int COORDINATE_TEXT_SIZE = 6;   // "e7e8q" or "O-O-O" and the terminator
constexpr int SAN_TEXT_SIZE = 8;    // "Qh4xe1", "exd8=Q" and the terminator

// Coordinate text of move, with the promotion letter in lower case (upper
// case in the handheld build, whose host reads it so). Returns one static
// buffer, overwritten by the next call: copy the text before calling again.
const char* moveToText(const SearchBlock& block, Move move);
// SAN of move in the block's position (before the move is made), without a
// check mark. A rival that is pinned still asks for disambiguation. Returns
// one static buffer, overwritten by the next call.
const char* moveToSan(const SearchBlock& block, Move move);

// Appends rootBlock's root PV to the NUL-terminated text in buffer, which
// holds capacity bytes: each move after a blank, as coordinate text under UCI
// and as SAN with '+' after a checking move otherwise. A move that has become
// illegal cuts the PV there; a PV shorter than depth / 2 (depth in half
// plies) is extended by moves from the transposition table. Only whole moves
// are written and the text always stays terminated within capacity; a move
// that does not fit ends the text, but the PV is still checked and extended
// to its end. tableMove, when given, supplies the table move for rootBlock's
// current position instead of the normal table (a complete, validated move
// word, or 0): the decisive search keeps its own table format.
void appendPvText(char* buffer, size_t capacity, int depth, Move (*tableMove)() = nullptr);

// Coordinate text (ended by NUL or a blank) to the legal move of the side to
// move it names: 1 with the move written, 0 when the text is malformed or
// names no legal move. Castling may be written "O-O" / "O-O-O" (letters O, o
// or digits 0), as the king's move, or as the king onto its own rook (not
// with FLAG_CHESS960 alone). Regenerates the ply's move list.
int parseMoveText(SearchBlock& block, Move& move, const char* text);
// One SAN token (ended by NUL or a blank) to a move word: 1 with the move
// written, 0 when it cannot be read. Pinned candidates are skipped; whether
// the move is legal is left to the caller.
int parseSanMove(const SearchBlock& block, Move& move, const char* text);
