// Draw recognition: scales that cut a side's advantage in endings it cannot win.
#pragma once

#include "board/position.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace eval {

// Squares of the men, attacker first (king, queens, rooks, bishops, knights, pawns), then the
// defender in the same order; ended by -1. Room for a full board and the terminator.
struct DrawPieceList {
    int square[65];
};

// Lowers scale[colour] (sixteenths) for endings that colour cannot win, from the material and
// pawn summaries and the men's squares.
void ApplyDrawRecognisers(const Position* pos, const MaterialInfo* mat, const PawnInfo* pawns, int scale[2]);

}  // namespace eval
