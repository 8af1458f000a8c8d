// How the default search tells the world what it finds: the engine passes an implementation,
// and the search never writes output itself.
#pragma once

#include <cstdint>

#include "eval/wdl.h"

struct SearchInfo {
    int depth = 0;
    int seldepth = 0;
    int multipv = 1;
    int score = 0;  // centipawns, or a mate score (see score.h)
    uint64_t nodes = 0;
    int64_t ms = 0;
    int hashfull = 0;
    const unsigned* pv = nullptr;
    int pv_len = 0;
    // Win/draw/loss for the score, set only when the line should show it.
    bool has_wdl = false;
    Wdl wdl{};
};

class SearchReporter {
public:
    virtual ~SearchReporter() = default;
    virtual void info(const SearchInfo& line) = 0;
    // The root has no legal move: checkmated or stalemate.
    virtual void no_moves(bool checkmated) = 0;
    // The answer: best is 0 when there is no move, ponder 0 when no reply is known.
    virtual void bestmove(unsigned best, unsigned ponder) = 0;
};
