// Pawn-structure summaries keyed by both pawn bitboards. Each searching thread owns one, so no
// thread ever writes another's.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"
#include "eval/pawns.h"

namespace eval {

// 8192 entries of 48 bytes: 384 KB per searching thread, enough for the pawn structures of a
// search while staying small beside the rest of a thread's state.
inline constexpr int PAWN_CACHE_BITS = 13;
inline constexpr unsigned PAWN_CACHE_SIZE = 1u << PAWN_CACHE_BITS;

// Hash of a pawn structure: two multiplies spread every pawn square into the top bits, so a
// table indexes by them.
constexpr U64 PawnStructureMix(U64 white, U64 black) {
    return (white * 0x9E3779B97F4A7C15ULL) ^ (black * 0xC2B2AE3D27D4EB4FULL);
}

// Table slot of a pawn structure.
constexpr unsigned PawnCacheSlot(U64 white, U64 black) {
    return static_cast<unsigned>(PawnStructureMix(white, black) >> (64 - PAWN_CACHE_BITS));
}

class PawnCache {
public:
    // Both bitboards are kept whole, so a stored summary is only ever used for its own structure.
    struct Entry {
        U64 white;
        U64 black;
        PawnInfo info;
        uint8_t file_bits[2][8];  // pawn_file_bits of files a..h; entries 8..15 are always 0
        bool filled;
    };
    Entry& slot(U64 white, U64 black) { return entries_[PawnCacheSlot(white, black)]; }

private:
    std::array<Entry, PAWN_CACHE_SIZE> entries_{};
};

// Fills *info and pos.pawn_file_bits exactly as ComputePawnFiles then ComputePawnInfo would, from
// the cache when the structure is stored there. True when it came from the cache.
bool ProbePawnCache(PawnCache& cache, Position& pos, PawnInfo* info);

}  // namespace eval
