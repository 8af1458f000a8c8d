// Pseudo-legal move generation in a fixed order (highest square first, piece kind by kind).
#pragma once

#include <string>

#include "board/position.h"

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
// Plays the UCI text only when it names a legal move of the position; false leaves the
// position untouched.
bool DoLegalUciMove(charboard_typ& pos, const std::string& text);
// Whether a move word from the table or the killer slots can be played here: the right pieces
// on its squares and a legal pattern for its kind (the own king may still be left in check).
int ZevoLegalMove(const charboard_typ& board, unsigned int& move);
