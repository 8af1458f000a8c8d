// The default mode's transposition table: lock-free entries in the storage of the table that
// `Hash` sizes, shared by every search thread.
#pragma once

#include <atomic>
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
inline uint64_t TableKey(const Position& b) {
    return b.hash_key ^ (b.turn ? 0x9d39247e33776d41ULL : 0);
}

class TableStorage;

// The default mode's view of the shared table storage: lock-free slots of two words.
class TranspositionTable {
public:
    explicit TranspositionTable(TableStorage& storage) : storage_(storage) {}
    // Starts a new search generation, so that entries of earlier searches give way first. The
    // storage is read again here: it may have been resized between searches.
    void new_search();
    // Finds the entry of key; mate scores come back relative to the node at ply.
    bool probe(uint64_t key, int ply, TableHit& hit) const;
    void store(uint64_t key, int ply, unsigned int move, int score, int bound, int depth);
    // Per-mille of a sample of entries that the current generation wrote.
    int hashfull() const;
    void prefetch(uint64_t key) const;

    // One entry of the storage as this table reads it.
    struct Slot;

private:
    Slot* bucket_of(uint64_t key) const;

    TableStorage& storage_;
    Slot* slots_ = nullptr;
    uint64_t mask_ = 0;
    std::atomic<unsigned> generation_{0};
};
