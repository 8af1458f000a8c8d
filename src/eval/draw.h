// Lists used by the draw recognisers and by the evaluation's exchange evaluator.
#pragma once

// Squares of the men, attacker first (king, queens, rooks, bishops, knights, pawns), then the
// defender in the same order; ended by -1. Room for a full board and the terminator.
struct ZevorDrawPieceList_t {
    int square[65];
};

// Attackers of one colour, most valuable first, so the last entry is the next to capture.
// A man appears at most once, so a full board of one colour fits.
struct Zevor_Alist_t {
    int size;
    int square[64];
};

struct ZevorAlists_t {
    Zevor_Alist_t alist[2];
};
