// Staged move picker: hash move, good captures, killers, quiet moves by history, losing captures.
// The history and killer tables it reads belong to the ClassicSearch that runs it.
#pragma once

#include "board/exchange.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "classic/classic_search.h"


// Piece row of each 4-bit piece code: white pieces on even rows, black on odd, pawn first.
// Codes that name no piece share the spare row 12 so that any field value indexes safely.
inline constexpr int zevo_piece_idx[16] = {12, 0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11, 12, 12, 12};

// One node's picker. It lives on the search's stack, so every array has fixed capacity.
struct MOVES {
    Position* board;
    // The history table of the search that owns this node, read when quiet moves are scored.
    const int (*history)[64];
    int stage;
    unsigned int hash_move;
    unsigned int killer1, killer2;
    unsigned int* next;
    unsigned int* last;
    // Every generated move of the position, made once and shared by the capture and quiet stages.
    MoveList que;
    bool generated;
    // Captures fill moves from the front and quiet moves follow them. Losing captures are
    // compacted into the part of the capture region already handed out, so bad_moves points at
    // moves and needs no array of its own.
    int capture_count;
    unsigned int* bad_moves;
    unsigned int* bad_last;
    unsigned int moves[MAX_MOVES];
    int scores[MAX_MOVES];
};

unsigned int ZevoNextMove(MOVES* mv);
void ZevoInitCaptures(Position& board, MOVES& mv);
unsigned int ZevoNextCapture(MOVES* mv);
unsigned int* ZevoGenerateCaptures(MOVES& mv);
unsigned int* ZevoGenerateQuiet(MOVES& mv);
void ScoreCaptures(MOVES* mv);
unsigned int SelectBest(MOVES* mv);
int ZevoMvvLva(const Position* board, unsigned int move);
