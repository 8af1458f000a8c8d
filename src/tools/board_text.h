// Readable text of positions, bitboards and move words.
#pragma once

#include "board/position.h"

extern const char* const PieceName[16];

void PrintBoard(const Position& pos);
void PrintPieceBitboard(const Position& pos, int piece);
void PrintBitboard(const unsigned long long& bits);
void PrintMoveDescription(const unsigned int& move);
// The 32 bits of a move word, high bit first.
void PrintMoveBits(unsigned int move);
