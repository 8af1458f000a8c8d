#include "tools/bench.h"

#include <cstdio>
#include <memory>

#include "util/clock.h"
#include "board/position.h"
#include "engine/engine.h"

BenchResult RunBench(Engine& engine, int depth) {
    // A position of this call's own, on the heap: the record is too large for the stack.
    auto owned = std::make_unique<Position>();
    Position& board = *owned;
    uint64_t nodes = 0;
    const int64_t start = NowMs();
    for (const char* fen : kBenchPositions) {
        board.set_fen(fen);
        nodes += engine.fixed_depth_nodes(board, depth);
    }
    const int64_t ms = NowMs() - start;
    // The bench leaves its own positions in the table; the next search starts clean.
    engine.new_game();
    return BenchResult{nodes, ms > 0 ? nodes * 1000 / static_cast<uint64_t>(ms) : nodes};
}

void PrintBench(Engine& engine) {
    const BenchResult r = RunBench(engine);
    std::printf("%llu nodes %llu nps\n", static_cast<unsigned long long>(r.nodes), static_cast<unsigned long long>(r.nps));
}
