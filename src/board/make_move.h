// Make and unmake: each records what its undo needs on the position's own undo stack.
#pragma once

#include "board/make_move.h"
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
