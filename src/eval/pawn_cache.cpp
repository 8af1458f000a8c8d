#include "eval/pawn_cache.h"

#include <array>

#include "eval/evaluation.h"

namespace {
// Both bitboards are kept whole, so a stored summary is only ever used for its own structure.
struct PawnCacheEntry {
    U64 white;
    U64 black;
    ZevorPawnInfo_t info;
    uint8_t file_bits[2][8];  // pawn_file_bits of files a..h; entries 8..15 are always 0
    bool filled;
};

// Zero-initialised, so it lives in thread-local .tbss: no constructor, no guard on each access,
// and every entry starts unfilled. Each thread has its own, so no thread writes another's.
thread_local std::array<PawnCacheEntry, PAWN_CACHE_SIZE> pawn_table;
}  // namespace

bool PawnCacheProbe(charboard_typ& pos, ZevorPawnInfo_t* info) {
    const U64 white = pos.pbitpos[wPawn], black = pos.pbitpos[bPawn];
    PawnCacheEntry& e = pawn_table[PawnCacheSlot(white, black)];
    if (e.filled && e.white == white && e.black == black) {
        *info = e.info;
        // Later terms read the scratch the pawn pass would have written, padding included.
        for (int c = 0; c < 2; ++c) {
            for (int f = 0; f < 8; ++f) pos.pawn_file_bits[c][f] = e.file_bits[c][f];
            for (int f = 8; f < 16; ++f) pos.pawn_file_bits[c][f] = 0;
        }
        return true;
    }
    feval.compute_pawn_file(&pos);
    feval.pawn_get_info(info, &pos);
    e.white = white;
    e.black = black;
    e.info = *info;
    // A file's mask holds ranks 0..7 only, so a byte keeps it whole.
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 8; ++f) e.file_bits[c][f] = static_cast<uint8_t>(pos.pawn_file_bits[c][f]);
    e.filled = true;
    return false;
}
