// What one "go" asks of the default search, and the signals the engine sends it while it runs.
#pragma once

#include <atomic>
#include <cstdint>

struct SearchLimits {
    int depth = 0;  // 0 = none
    int time[2] = {0, 0};
    int inc[2] = {0, 0};
    bool clock_given[2] = {false, false};  // "wtime" / "btime" present, even as 0
    int movestogo = 0;
    bool movestogo_given = false;
    int movetime = 0;         // "go movetime": fixed budget in ms, 0 = none
    uint64_t node_limit = 0;  // "go nodes": 0 = none
    uint64_t soft_nodes = 0;  // no new iteration once this many are searched: 0 = none
    int mate = 0;             // "go mate N": moves
    bool infinite = false;    // "go infinite" or a "go" without limits: the answer waits for "stop"
    int multipv = 1;           // lines reported
    int searched_lines = 0;    // lines searched when more than reported (playing weaker): 0 = multipv
    int move_overhead = 30;
    int searchmove_count = 0;
    unsigned searchmoves[256] = {};
};

// Written by the engine's command thread, read by the searching threads.
struct SearchSignals {
    // "stop" or "quit": end the search as soon as possible.
    std::atomic<bool> stop{false};
    // Set while the search ponders; "ponderhit" clears it and the clock starts.
    std::atomic<bool> ponder{false};
    // NowMs() when the budget started counting.
    std::atomic<int64_t> start_time{0};
};
