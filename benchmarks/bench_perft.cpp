// Perft speed: nodes per second of move generation with make/unmake.
// Read the "items_per_second" column (median row with --benchmark_repetitions=3).
#include <benchmark/benchmark.h>


#include "board/attack_tables.h"
#include "board/move.h"
#include "tools/diagnostics.h"
#include "board/init.h"

namespace {
// Perft counts the leaf nodes to depth from the FEN. Summed over the timed iterations, these
// counts make items_per_second nodes per second. The static position is set again on every call.
void RunPerft(benchmark::State& state, const char* fen, int depth) {
    InitBoardTables();
    static Position pos;
    pos.set_fen(fen);
    unsigned long long total = 0;
    for (auto _ : state) {
        unsigned long long n = Perft(pos, depth);
        benchmark::DoNotOptimize(n);
        total += n;
    }
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

void BM_PerftStartDepth6(benchmark::State& state) {
    RunPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6);
}
void BM_PerftSecondSuitePositionDepth5(benchmark::State& state) {
    RunPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5);
}
}  // namespace

// Iterations(1) makes each repetition a single pass, so the items reported equal one Perft count.
BENCHMARK(BM_PerftStartDepth6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PerftSecondSuitePositionDepth5)->Unit(benchmark::kMillisecond)->Iterations(1);
