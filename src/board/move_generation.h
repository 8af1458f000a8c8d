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

struct MoveList {
    int count;
    MoveEntry entries[MAX_MOVES];
};

inline constexpr int WHICH_COLOR_ENPASS[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void GenerateMoves(int side, const Position& pos, MoveList& list);
void GenerateCaptures(int side, const Position& pos, MoveList& list);
// The legal moves of a position in generation order (the position is restored); returns their count.
int LegalMoves(Position& b, unsigned* out);
// Plays the UCI text only when it names a legal move of the position; false leaves the
// position untouched.
bool PlayUciMove(Position& pos, const std::string& text);
// Whether a move word from the table or the killer slots can be played here: the right pieces
// on its squares and a legal pattern for its kind (the own king may still be left in check).
int IsPlayableMove(const Position& board, unsigned int& move);
