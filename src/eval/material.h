// The material summary: balance, game phase, draw scales and the endings the recognisers know.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace eval {

// Recognised material configurations: White's men before the second K, Black's after it.
enum Recogniser : uint8_t {
    MAT_NONE = 0,
    MAT_KQKQ = 8,
    MAT_KQKP = 9,
    MAT_KPKQ = 10,
    MAT_KRKR = 11,
    MAT_KRKP = 12,
    MAT_KPKR = 13,
    MAT_KBKP = 15,
    MAT_KPKB = 16,
    MAT_KNKP = 20,
    MAT_KPKN = 21,
    MAT_KNPK = 22,
    MAT_KKNP = 23,
    MAT_KRPKR = 24,
    MAT_KRKRP = 25,
    MAT_KBPKB = 26,
    MAT_KBKBP = 27,
};

struct MaterialInfo {
    uint8_t recogniser;
    uint8_t flags;            // DrawBishopFlag
    uint8_t colour_flags[2];  // MatRookPawnFlag, MatBishopFlag, MatKnightFlag, MatKingFlag
    uint8_t draw_scale[2];    // sixteenths; 0 = that side cannot win
    int16_t phase;            // 0 = all pieces on the board, 256 = none
    int16_t opening;          // White minus Black
    int16_t endgame;
};

void ComputeMaterial(MaterialInfo* info, const Position* pos);

}  // namespace eval
