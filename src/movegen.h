// Pseudo-legal move generation in a fixed order (highest square first, piece kind by kind).
#pragma once

#include "position.h"

// Room for every pseudo-legal move of any position the engine accepts (at most 16 men a side).
inline constexpr int MAX_MOVES = 512;

struct MoveEntry {
    unsigned int move;
    int value;
};

struct MovesQue_typ {
    int count;
    MoveEntry entries[MAX_MOVES];
};

inline constexpr int WHICH_COLOR_ENPASS[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void GenerateMyMoves(int side, const charboard_typ& pos, MovesQue_typ& list);
void CaptureLegalMoves(int side, const charboard_typ& pos, MovesQue_typ& list);
// The legal moves of a position in generation order (the position is restored); returns their count.
int LegalMoves(charboard_typ& b, unsigned* out);
