// Search speed over the bench positions, each searched by iterative deepening to a fixed depth
// from a cleared table and history: version 2.6's search to depth 6 and the default search to the
// `bench` command's depth.
//
// Run:   ./zembench --benchmark_filter=Search --benchmark_repetitions=3
// Figures:
//   label "nodes N"   nodes of one pass over all positions, in full. It depends only on what the
//                     search does, so it is a signature: it changes exactly when search behaviour
//                     changes (the "nodes" counter holds the same number, rounded in the table).
//   items_per_second  nodes per second of search (clearing the table is not timed for 2.6; the
//                     default search clears it inside its fixed-depth run, as `bench` does).
#include <benchmark/benchmark.h>

#include <string>

#include "board/position.h"
#include "classic/request.h"
#include "classic/search.h"
#include "util/clock.h"

#include "bench_support.h"

namespace {
constexpr int kDepth = 6;

using zembench::kPositions;

uint64_t SearchAll(benchmark::State& state, ClassicSearch& search, SearchParameter_t& param, Position& board) {
    uint64_t total = 0;
    unsigned int pv[PV_LENGTH];
    for (const char* fen : kPositions) {
        // Clearing 16 MB of table is set-up, not search.
        state.PauseTiming();
        board.set_fen(fen);
        search.ZevoClearTrans();
        search.ZevoClearHist();
        state.ResumeTiming();
        pv[0] = 0;
        search.nodes = 0;
        search.abort_search = 0;
        search.start_time = NowMs();
        for (int d = 1; d <= kDepth; ++d) {
            search.root_depth = d;
            search.ZevoSearch(board, 0, -MAX_VALUE, MAX_VALUE, d, pv, param);
        }
        total += search.nodes.load();
    }
    return total;
}

void BM_ClassicSearchFixedDepth(benchmark::State& state) {
    static zembench::Searches searches;
    static SearchParameter_t param;
    param.depth = kDepth;
    Position& board = param.board;
    uint64_t per_pass = 0, all = 0;
    {
        for (auto _ : state) {
            per_pass = SearchAll(state, *searches.classic, param, board);
            all += per_pass;
        }
    }
    state.counters["nodes"] = static_cast<double>(per_pass);
    state.SetLabel("nodes " + std::to_string(per_pass));
    state.counters["positions"] = static_cast<double>(std::size(kPositions));
    state.SetItemsProcessed(static_cast<int64_t>(all));
}
BENCHMARK(BM_ClassicSearchFixedDepth)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DefaultSearchFixedDepth(benchmark::State& state) {
    static zembench::Searches searches;
    static Position board;
    uint64_t per_pass = 0, all = 0;
    for (auto _ : state) {
        per_pass = 0;
        for (const char* fen : kPositions) {
            board.set_fen(fen);
            per_pass += searches.driver->fixed_depth_nodes(board, BENCH_DEPTH);
        }
        all += per_pass;
    }
    state.counters["nodes"] = static_cast<double>(per_pass);
    state.SetLabel("nodes " + std::to_string(per_pass));
    state.SetItemsProcessed(static_cast<int64_t>(all));
}
BENCHMARK(BM_DefaultSearchFixedDepth)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace
