// Time budget of one move from the clock: a pure function, so the search can call it anywhere.
#pragma once

#include <cstdint>

struct TimeInput {
    int64_t time_left = 0;   // ms on our clock (may be 0 or tiny)
    int64_t increment = 0;   // ms per move
    int movestogo = 0;       // 0 = not given (sudden death / increment)
    int64_t overhead = 30;   // the "Move Overhead" option, ms, kept back per move
    int move_number = 0;     // full moves played in the game so far (0 if unknown)
};

struct TimeBudget {
    // ms: after an iteration the search does not start another once this is spent (the search
    // scales it by stability factors 0.5..2.5)
    int64_t soft;
    int64_t hard;  // ms: the search never passes this; checked inside the search
};

// Always 1 <= soft <= hard, and hard < time_left whenever time_left > 1.
TimeBudget ComputeBudget(const TimeInput& in);
