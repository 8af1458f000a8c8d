// Search-wide state shared by the search, its driver, the timer thread and the console, and the
// time test every search node makes.
#pragma once

#include <atomic>
#include <cstdint>

#include "classic/request.h"

// Nodes visited by the current search; only the search thread writes it.
extern std::atomic<uint64_t> nodes;
// Stop flag: set by the time test, by "stop" and by the driver; polled at every node.
extern std::atomic<int> abort_search;
// Depth of the iteration under way.
extern std::atomic<int> root_depth;
// get_time() at the start of the search, in milliseconds.
extern std::atomic<int64_t> start_time;
// Time budget of this move in milliseconds; negative switches the time test off.
extern std::atomic<int> move_time;

// Reads the clock and raises the stop flag once the budget is spent.
void ZevoCheckClock();

// Made right after each node is counted. The filters cost no system call; in a timed search the
// clock is read at every count except the multiples of 4096, from the first iteration on, since
// one iteration can already outlast the budget.
inline void ZevoCheckMsg(SearchParameter_t& param) {
    if ((nodes.load(std::memory_order_relaxed) & 4095) == 0) return;
    if (param.node_limit && nodes.load(std::memory_order_relaxed) >= param.node_limit) {
        abort_search.store(1, std::memory_order_relaxed);
        return;
    }
    if (param.infinite) return;
    if (param.depth != 0) return;
    if (param.ponder.load(std::memory_order_relaxed)) return;
    if (move_time.load(std::memory_order_relaxed) < 0) return;
    ZevoCheckClock();
}

// Time budget in milliseconds for the side to move from the request's clock fields.
int ZevoMoveTime(const SearchParameter_t& param, int side);

// Timer thread: an "info nps" line once a second until the stop flag is set.
void* ZevoNodeCountRun(void* arg);

// The search driver: book probe, time budget, timer thread and iterative deepening; the best
// line ends up in best (entry 0 is the move to play).
void ZevoThinkCombined(charboard_typ& board, unsigned int* best, SearchParameter_t& param);
