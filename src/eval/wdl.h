// Win, draw and loss chances for a score, as fitted to the engine's own self-play games.
#pragma once

// Per mille from the side to move's point of view; the three always sum to 1000.
struct Wdl {
    int win;
    int draw;
    int loss;
};

// The model clamps the material count to this range: the start position holds 78, and clamping
// lower than 8 gained nothing measurable on held-out games.
inline constexpr int WDL_MATERIAL_MIN = 8;
inline constexpr int WDL_MATERIAL_MAX = 78;

// Material of both sides together, from piece counts summed over both colours: pawn 1, knight and
// bishop 3, rook 5, queen 9. Kings do not count.
constexpr int MaterialCount(int pawns, int knights, int bishops, int rooks, int queens) {
    return pawns + 3 * (knights + bishops) + 5 * rooks + 9 * queens;
}

// `centipawns` is the side to move's score, `material` the position's MaterialCount. Mate scores
// need no conversion: anything far beyond a real centipawn score gives 1000/0/0 when positive and
// 0/0/1000 when negative.
Wdl WdlFromScore(int centipawns, int material);
