// Search speed over a fixed set of positions, searched by iterative deepening to a fixed depth
// with a cleared table and history before each position.
//
// Run:   ./zembench --benchmark_filter=Search --benchmark_repetitions=3
// The search's own "info" lines are sent to /dev/null while it runs, so the report stays readable.
// Figures:
//   label "nodes N"   nodes of one pass over all positions, in full. It depends only on what the
//                     search does, so it is a signature: it changes exactly when search behaviour
//                     changes (the "nodes" counter holds the same number, rounded in the table).
//   items_per_second  nodes per second of search (clearing the table is not timed).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "board/attack_tables.h"
#include "board/move.h"
#include "board/position.h"
#include "classic/request.h"
#include "classic/search.h"
#include "classic/sungnext.h"
#include "classic/think.h"
#include "classic/trans.h"
#include "util/clock.h"
#include "uci/console.h"

#include "bench_support.h"

namespace {
constexpr int kDepth = 6;

using zembench::kPositions;
using zembench::QuietStdout;

uint64_t SearchAll(benchmark::State& state, SearchParameter_t& param, Position& board) {
    uint64_t total = 0;
    unsigned int pv[PV_LENGTH];
    for (const char* fen : kPositions) {
        // Clearing 16 MB of table is set-up, not search.
        state.PauseTiming();
        board.set_fen(fen);
        ZevoClearTrans();
        ZevoClearHist();
        state.ResumeTiming();
        pv[0] = 0;
        nodes = 0;
        abort_search = 0;
        start_time = NowMs();
        for (int d = 1; d <= kDepth; ++d) {
            root_depth = d;
            ZevoSearch(board, 0, -MAX_VALUE, MAX_VALUE, d, pv, param);
        }
        total += nodes.load();
    }
    return total;
}

void BM_SearchFixedDepth(benchmark::State& state) {
    InitAll();
    static SearchParameter_t param;
    param.depth = kDepth;
    Position& board = param.board;
    uint64_t per_pass = 0, all = 0;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            per_pass = SearchAll(state, param, board);
            all += per_pass;
        }
    }
    state.counters["nodes"] = static_cast<double>(per_pass);
    state.SetLabel("nodes " + std::to_string(per_pass));
    state.counters["positions"] = static_cast<double>(std::size(kPositions));
    state.SetItemsProcessed(static_cast<int64_t>(all));
}
BENCHMARK(BM_SearchFixedDepth)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace
