// Make and unmake: each records what its undo needs on the position's own undo stack.
#pragma once

#include "board/move.h"
#include "board/position.h"

// Make and unmake.
void DoMove(Position& pos, unsigned int move);
void UndoMove(Position& pos);
void DoNullMove(Position& pos);
void UndoNullMove(Position& pos);
void DoNormalMove(Position& pos, unsigned int move);
void DoCastleMove(Position& pos, unsigned int move);
void DoEpMove(Position& pos, unsigned int move);

// One square a move changes, with the piece code there before and after it.
struct SquareChange {
    int square;
    int before;
    int after;
};
struct MoveChanges {
    int count;
    SquareChange squares[4];
};
// The squares a pseudo-legal move of the side to move changes (at most four: a castle's king
// and rook, an en-passant capture's three), for updates that follow the board square by square.
// Call it before making the move. Squares whose piece stays the same are left out.
MoveChanges ChangedSquares(const Position& pos, unsigned int move);
