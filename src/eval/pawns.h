// The pawn-structure summary: per-file rank masks of each side's pawns, then doubled, isolated,
// backward, candidate and passed pawns.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace eval {

inline constexpr uint8_t NO_LONE_PAWN = 255;

struct PawnInfo {
    int16_t opening;  // White minus Black
    int16_t endgame;
    uint8_t pawn_flags[2];      // BackRankFlag
    uint8_t passed_files[2];    // bit f: a passed pawn on file f
    uint8_t lone_file_pawn[2];  // square, or NO_LONE_PAWN
};

// Fills pos.pawn_file_bits: for each colour and file, bit r set for a pawn on relative rank r.
void ComputePawnFiles(Position* pos);
// Expects pos.pawn_file_bits already set for this position's pawns.
void ComputePawnInfo(PawnInfo* info, Position* pos);

}  // namespace eval
