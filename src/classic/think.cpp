#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "classic/classic_search.h"
#include "classic/request.h"
#include "classic/search.h"
#include "util/clock.h"

void ClassicSearch::ZevoCheckClock() {
    const uint64_t spent = static_cast<uint64_t>(NowMs() - start_time.load(std::memory_order_relaxed));
    if (spent >= static_cast<uint64_t>(move_time.load(std::memory_order_relaxed)) &&
        !abort_search.load(std::memory_order_relaxed)) {
        abort_search.store(1, std::memory_order_relaxed);
        out_.write("Time Out!\n");
    }
}

namespace {
constexpr int64_t kEmptyClockCap = 60000;
}  // namespace

int ZevoMoveTime(const SearchParameter_t& param, int side) {
    if (param.movetime > 0) return param.movetime;
    // Wide enough for any pair of int clock fields, so no sum or quotient can wrap.
    const int64_t mytime = param.time[side & 1], myinc = param.inc[side & 1];
    int64_t budget;
    if (param.movestogo == 0)
        budget = myinc != 0 ? mytime / 30 + myinc : mytime / 40;
    else if (param.movestogo == 1)
        budget = mytime / 2;
    else
        budget = mytime / (param.movestogo < 40 ? param.movestogo : 40);
    // An increment larger than the clock must not spend more than the clock holds.
    if (mytime > 0 && budget > mytime / 4 * 3) budget = mytime / 4 * 3;
    // An empty clock lives on its increment alone, which it must not overspend; and however
    // large the increment, such a move never takes more than a minute.
    if (mytime <= 0) budget = std::min<int64_t>({budget, myinc / 4 * 3, kEmptyClockCap});
    // A negative budget would switch the time test off and leave the search without an end.
    return static_cast<int>(std::clamp<int64_t>(budget, 0, INT_MAX));
}

void ClassicSearch::ZevoNodeCountRun() {
    uint64_t old_nodes = 0;
    if (abort_search.load()) return;
    for (;;) {
        const uint64_t now = nodes.load(std::memory_order_relaxed);
        char line[96];
        std::snprintf(line, sizeof line, "info nps %llu nodes %llu\n", static_cast<unsigned long long>(now - old_nodes),
                      static_cast<unsigned long long>(now));
        out_.write(line);
        old_nodes = now;
        // One second, in short naps so the thread ends soon after the search.
        for (int nap = 0; nap < 100; ++nap) {
            if (abort_search.load()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (abort_search.load()) return;
    }
}

void ClassicSearch::ZevoThinkCombined(Position& board, unsigned int* best, SearchParameter_t& param,
                                      const BookProbe& book) {
    ZevoClearHist();
    ZevoIncreaseAge();
    nodes = 0;
    abort_search = 0;
    // A "stop" that arrived before the search started still counts.
    if (param.stopped.load()) abort_search = 1;
    start_time = NowMs();
    out_.write("Query opening book...\n");
    unsigned int move = 0;
    if (param.own_book && book && book(board, move)) {
        best[0] = move;
        best[1] = 0;
        abort_search = 1;
        return;
    }
    out_.write("No advice in opening book.\n");
    move_time = ZevoMoveTime(param, board.turn);
    // A node limit without a clock or a fixed time is the only limit.
    if (param.node_limit && !param.movetime && !param.time[board.turn & 1]) move_time = -1;

    std::thread timer(&ClassicSearch::ZevoNodeCountRun, this);
    uint64_t depth_nodes[256] = {0};
    unsigned int prev = 0;
    int same = 0;
    root_depth = 1;
    for (;;) {
        const int depth = root_depth.load();
        ZevoSearch(board, 0, -MAX_VALUE, MAX_VALUE, depth, best, param);
        const uint64_t n = nodes.load();
        depth_nodes[depth] = n;
        char line[128];
        std::snprintf(line, sizeof line, "info depth %d nodes %llu iternodes %llu\n", depth,
                      static_cast<unsigned long long>(n), static_cast<unsigned long long>(n - depth_nodes[depth - 1]));
        out_.write(line);
        if (best[0] != prev) {
            prev = best[0];
            same = 0;
        } else if (++same > 63) {
            abort_search = 1;
        }
        if (param.depth == depth) {
            abort_search = 1;
            break;
        }
        if (param.node_limit && n >= param.node_limit) abort_search = 1;
        if (abort_search.load()) break;
        if (depth + 1 > 255) {
            abort_search = 1;
            break;
        }
        root_depth = depth + 1;
    }
    abort_search = 1;
    timer.join();
}
