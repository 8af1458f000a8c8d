#include "eval/pawn_cache.h"

namespace eval {

bool ProbePawnCache(PawnCache& cache, Position& pos, PawnInfo* info) {
    const U64 white = pos.piece_bb[wPawn], black = pos.piece_bb[bPawn];
    PawnCache::Entry& e = cache.slot(white, black);
    if (e.filled && e.white == white && e.black == black) {
        *info = e.info;
        // Later terms read the scratch the pawn pass would have written, padding included.
        for (int c = 0; c < 2; ++c) {
            for (int f = 0; f < 8; ++f) pos.pawn_file_bits[c][f] = e.file_bits[c][f];
            for (int f = 8; f < 16; ++f) pos.pawn_file_bits[c][f] = 0;
        }
        return true;
    }
    ComputePawnFiles(&pos);
    ComputePawnInfo(info, &pos);
    e.white = white;
    e.black = black;
    e.info = *info;
    // A file's mask holds ranks 0..7 only, so a byte keeps it whole.
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 8; ++f) e.file_bits[c][f] = static_cast<uint8_t>(pos.pawn_file_bits[c][f]);
    e.filled = true;
    return false;
}

}  // namespace eval
