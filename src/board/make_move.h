// Make and unmake: each records what its undo needs on the position's own undo stack.
#pragma once

#include "board/make_move.h"
#include "board/move.h"
#include "board/position.h"

// Make and unmake.
void DoMove(charboard_typ& pos, unsigned int move);
void UndoMove(charboard_typ& pos);
void DoNullmove(charboard_typ& pos);
void UndoNullmove(charboard_typ& pos);
void DoNormalMove(charboard_typ& pos, unsigned int move);
void DoCastleMove(charboard_typ& pos, unsigned int move);
void DoEpMove(charboard_typ& pos, unsigned int move);
