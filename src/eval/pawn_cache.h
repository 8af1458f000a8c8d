// Pawn-structure summaries kept per thread, keyed by the two pawn bitboards.
#pragma once

#include <cstdint>

#include "eval/material.h"
#include "board/position.h"

// 8192 entries of 48 bytes: 384 KB of thread-local storage per searching thread, enough for the
// pawn structures of a search while staying small beside the search threads' stacks.
inline constexpr int PAWN_CACHE_BITS = 13;
inline constexpr unsigned PAWN_CACHE_SIZE = 1u << PAWN_CACHE_BITS;

// Table slot of a pawn structure: two multiplies spread every pawn square into the top bits.
constexpr unsigned PawnCacheSlot(U64 white, U64 black) {
    const U64 mix = (white * 0x9E3779B97F4A7C15ULL) ^ (black * 0xC2B2AE3D27D4EB4FULL);
    return static_cast<unsigned>(mix >> (64 - PAWN_CACHE_BITS));
}

// Fills *info and pos.pawn_file_bits exactly as compute_pawn_file then pawn_get_info would, from
// the calling thread's table when the structure is stored there. True when it came from the table.
bool PawnCacheProbe(charboard_typ& pos, ZevorPawnInfo_t* info);
