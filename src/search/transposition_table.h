// The default mode's transposition table: lock-free entries in the storage of the table that
// `Hash` sizes, shared by every search thread.
#pragma once

#include <cstdint>

#include "board/position.h"

inline constexpr int BOUND_UPPER = 1;
inline constexpr int BOUND_LOWER = 2;
inline constexpr int BOUND_EXACT = 3;

struct TableHit {
    unsigned int move = 0;
    int score = 0;
    int depth = -1;
    int bound = 0;
};

// The board's own incremental key leaves the side to move out; the table needs it in.
inline uint64_t TableKey(const charboard_typ& b) {
    return b.hash_key ^ (b.turn ? 0x9d39247e33776d41ULL : 0);
}

// Starts a new search generation, so that entries of earlier searches give way first.
void TableNewSearch();
// Finds the entry of key; mate scores come back relative to the node at ply.
bool TableProbe(uint64_t key, int ply, TableHit& hit);
void TableStore(uint64_t key, int ply, unsigned int move, int score, int bound, int depth);
// Per-mille of a sample of entries that the current generation wrote.
int TableHashfull();
void TablePrefetch(uint64_t key);
