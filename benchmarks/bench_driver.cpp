// Version 2.6's search driver as "go movetime" runs it: each benchmark position searched for a fixed time,
// with the timer thread and the time test live.
//
// Run:   ./zembench --benchmark_filter=Driver --benchmark_repetitions=3
// Figures: items_per_second = nodes per second over all positions; "depth" = mean depth of the
// last finished iteration; "nodes" = nodes of one pass. Compare items_per_second with the
// fixed-depth search benchmark: the driver, timer thread and time test should cost almost nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "classic/request.h"
#include "classic/search.h"

#include "bench_support.h"

namespace {
constexpr int kMillisPerPosition = 200;

void BM_DriverFixedTime(benchmark::State& state) {
    static zembench::Searches searches;
    ClassicSearch& search = *searches.classic;
    static SearchParameter_t param;
    param.movetime = kMillisPerPosition;
    param.own_book = false;
    uint64_t all = 0, per_pass = 0;
    double depth_sum = 0;
    int searched = 0;
    {
        for (auto _ : state) {
            per_pass = 0;
            for (const char* fen : zembench::kPositions) {
                state.PauseTiming();
                param.board.set_fen(fen);
                search.ZevoClearTrans();
                state.ResumeTiming();
                unsigned int best[PV_LENGTH] = {0};
                search.ZevoThinkCombined(param.board, best, param, nullptr);
                per_pass += search.nodes.load();
                // An iteration cut short by the clock did not finish.
                depth_sum += search.root_depth.load() - 1;
                ++searched;
            }
            all += per_pass;
        }
    }
    state.counters["nodes"] = static_cast<double>(per_pass);
    state.counters["depth"] = searched ? depth_sum / searched : 0;
    state.SetItemsProcessed(static_cast<int64_t>(all));
}
}  // namespace

BENCHMARK(BM_DriverFixedTime)->Unit(benchmark::kMillisecond)->Iterations(1);
