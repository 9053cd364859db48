#pragma once
// Known draws with at most five men, for the decisive search: a bare king
// against at most one minor piece; king and pawn against king and king,
// bishop and rook pawn against king (exactly, from the built-in bitbases);
// and king, bishop and pawn against king and the bishop of the other colour
// (by distance rules). Read-only: any search thread may call these.
#include "board/position.h"

// 1 when the block's current position is a recognised draw, else 0. Returns
// after one test of the men count for larger positions.
int isRecognizedDraw(const SearchBlock& block);

// The bitbase bit (1 = draw with best play) for the king and one white
// (black) pawn against the bare king. The position must be that ending.
int probeKpkWhite(const SearchBlock& block);
int probeKpkBlack(const SearchBlock& block);
// The bitbase bit for king, one bishop and one white (black) pawn against the
// bare king; 0 when the pawn is not on the a- or h-file.
int probeKbpkWhite(const SearchBlock& block);
int probeKbpkBlack(const SearchBlock& block);

// King, bishop and one pawn of strongSide (0 white, 1 black) against king and
// bishop, the weak side to move: 1 when the distance rules call it a draw.
int isOppositeBishopsDraw(const SearchBlock& block, int strongSide);
