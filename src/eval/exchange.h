// The evaluation's own exchange evaluator, in the evaluation's piece values: it judges whether a
// passed pawn can step forward safely.
#pragma once

#include "board/position.h"

namespace eval {

// Attackers of one colour, most valuable first, so the last entry is the next to capture.
// A man appears at most once, so a full board of one colour fits.
struct AttackerList {
    int size;
    int square[64];
};

struct AttackerLists {
    AttackerList alist[2];
};

// What the side making the move wins by it, counting the best replies on its square; never
// below what the opponent can recapture.
int ExchangeValue(unsigned move, const Position* pos);

}  // namespace eval
