#pragma once
// Setting up the game position: from the start template, from a FEN text,
// and writing it back as FEN. Also the castling bookkeeping that is valid for
// a whole game and shared by every block (rook squares, rights masks).
#include <cstdint>

#include "board/position.h"

constexpr int FEN_TEXT_SIZE = 87;   // longest FEN written by positionToFen, terminator included

// Start template: type and colour per square (NO_PIECE on empty squares).
// Between set-ups it always holds the standard start position.
extern int32_t startPieceTypes[64];
extern int32_t startColours[64];

// Game-wide castling values, set at set-up, read by every block.
extern int32_t shortRookSquare[2];   // -1 when none
extern int32_t longRookSquare[2];
extern uint32_t castleKeepMask[64];  // rights surviving a move from or to the square

extern const char pieceLetters[];    // "PNBRQK", indexed by piece type

// Builds rootBlock from the template: all four castling rights, white to move.
void setupPosition();
// Sets rootBlock from a FEN. Returns 1 when set up; 0 when the text does not
// describe a legal placement (the game is then unchanged, and the console
// program prints a message that says why; the handheld build prints nothing).
int setPositionFromFen(const char* text);
// 1 when setPositionFromFen would set the FEN up; 0 when it would refuse it
// (with the same message). Changes nothing.
int isFenUsable(const char* text);
// 1 when the FEN's castling field names the rooks by file letters, as a
// Chess960 position does; reads the text only.
int namesCastlingRooksByFile(const char* text);
// Writes the FEN of rootBlock into buffer (at least FEN_TEXT_SIZE bytes).
void positionToFen(const SearchBlock& block, char* buffer);
void initCastleMasks(const SearchBlock& block);
// 'N' 1, 'B' 2, 'R' 3, 'Q' 4, 'K' 5, anything else 0 (pawn).
int pieceFromLetter(int letter);
