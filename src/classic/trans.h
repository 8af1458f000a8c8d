// Transposition table: a fixed-size hash of search results keyed by the search's own 64-bit key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/position.h"

struct ZevoTransEntry {
    uint64_t key;
    uint32_t move;
    int16_t score;
    // Bits 0-1: bound (1 upper, 2 lower, 3 exact); bits 2-7: low six bits of the age.
    uint8_t flags;
    uint8_t depth;
};
static_assert(sizeof(ZevoTransEntry) == 16, "four entries must fill one 64-byte bucket");

inline constexpr int TRANS_UPPER = 1;
inline constexpr int TRANS_LOWER = 2;
inline constexpr int TRANS_EXACT = 3;

extern uint64_t zob_piece[12][64];
extern uint64_t zob_castle[16];
extern uint64_t zob_ep[8];
// Black to move complements the whole key.
inline constexpr uint64_t SIDE_RANDOM = ~0ULL;

extern ZevoTransEntry* tt;
extern int tt_size;
extern int tt_mask;
extern int tt_date;

// Draws the keys (the same in every run) and sets up a cleared 16 MB table.
void ZevoInit();
uint64_t Random64();
uint64_t ZevoComputeHashKey(const charboard_typ& board);
// Replaces the table by one of the largest power-of-two size in MB not above megabytes (at least
// 1 MB). When memory is short it halves the size down to 1 MB; failing that it reports on
// standard error and ends the process.
void ZevoAllocTrans(int megabytes);
void ZevoClearTrans();
void ZevoIncreaseAge();
int ZevoTransRetrieve(charboard_typ& board, unsigned int* move, int* score, int alpha, int beta, int depth,
                      int ply);
void ZevoTransStore(charboard_typ& board, unsigned int move, int score, int bound, int depth, int ply);

// Largest table in bytes that ZevoAllocTrans may obtain; 0 means no limit. Lets tests exercise
// the fallback when memory runs short.
void ZevoSetTransLimit(std::size_t bytes);
