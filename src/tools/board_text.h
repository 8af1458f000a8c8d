// Readable text of positions, bitboards and move words.
#pragma once

#include "board/position.h"

extern const char* const StoneName[16];

void ShowOthBoard(const charboard_typ& pos);
void ShowPBitBoard(const charboard_typ& pos, int piece);
void ShowBit64(const unsigned long long& bits);
void ShowMove(const unsigned int& move);
// The 32 bits of a move word, high bit first.
void PrintMoveBit(unsigned int move);
