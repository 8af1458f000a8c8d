/*
 * Shares the search's node count, abort flag and timing values as relaxed atomics. The clock check
 * raises the abort flag once a move's time is spent.
 */
#include "think.h"

#include <cstdio>

#include "clock.h"

std::atomic<uint64_t> nodes{0};
std::atomic<int> abort_search{0};
std::atomic<int> root_depth{0};
std::atomic<int64_t> start_time{0};
std::atomic<int> move_time{0};

void ZevoCheckClock() {
    // A clock reading earlier than start_time wraps to a huge unsigned value, which counts as time
    // spent.
    const uint64_t spent = static_cast<uint64_t>(get_time() - start_time.load(std::memory_order_relaxed));
    if (spent >= static_cast<uint64_t>(move_time.load(std::memory_order_relaxed))) {
        abort_search.store(1, std::memory_order_relaxed);
        std::fputs("Time Out!\n", stdout);
    }
}
