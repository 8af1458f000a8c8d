// The 2.6 search's request: the position and the limits of one "go", filled by the engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"

struct SearchParameter_t {
    Position board;
    int depth = 0;
    int time[2] = {0, 0};
    int inc[2] = {0, 0};
    int movestogo = 40;
    bool infinite = false;
    // Cleared by "ponderhit", which turns the ponder search into a timed one.
    std::atomic<bool> ponder{false};
    int movetime = 0;        // "go movetime": fixed budget in ms, 0 = none
    uint64_t node_limit = 0; // "go nodes": 0 = none
    // Set by "stop", "ponderhit" and "quit": releases a finished infinite or ponder search.
    std::atomic<bool> stopped{false};
    bool own_book = true;  // the OwnBook option as it stood at "go"
};
