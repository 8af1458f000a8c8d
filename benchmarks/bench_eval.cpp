// Static evaluation speed: evaluations per second over a fixed set of varied positions.
// Read the "items_per_second" column (median row with --benchmark_repetitions=3).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "board/attack_tables.h"
#include "eval/evaluation.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "board/init.h"
#include "eval/pawn_cache.h"

namespace {
// The perft suite's positions and a few endings, so passers, draws and exchanges are timed too.
const char* const kRoots[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/5k2/8/2P5/5P2/8/8/6K1 w - -",
    "2k5/8/8/2P5/8/8/8/K3R2r w - -",
    "r3k3/1p3p2/8/P2P4/8/6p1/5P2/R3K3 w - -",
};

// Positions of the walk are copied into compact slots and evaluated through one working record,
// as the search does with its single position; the undo stack is not needed to evaluate.
constexpr size_t kEvalPart = offsetof(Position, undo_stack);

struct Snapshot {
    unsigned char bytes[kEvalPart];
};

void Walk(Position& pos, int depth, std::vector<Snapshot>& out) {
    Snapshot s;
    std::memcpy(s.bytes, &pos, kEvalPart);
    out.push_back(s);
    if (depth == 0) return;
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    const int us = pos.turn;
    for (int i = 0; i < list.count; ++i) {
        DoMove(pos, list.entries[i].move);
        if (!pos.in_check(us)) Walk(pos, depth - 1, out);
        UndoMove(pos);
    }
}

const std::vector<Snapshot>& Positions() {
    static std::vector<Snapshot> set;
    static std::once_flag once;
    std::call_once(once, [] {
        InitBoardTables();
        auto pos = std::make_unique<Position>();
        std::vector<Snapshot> all;
        for (const char* fen : kRoots) {
            pos->set_fen(fen);
            Walk(*pos, 2, all);
        }
        // Every third position keeps the set varied and small enough to stay in cache.
        for (size_t i = 0; i < all.size(); i += 3) set.push_back(all[i]);
    });
    return set;
}

void BM_EvalPositions(benchmark::State& state) {
    const std::vector<Snapshot>& set = Positions();
    auto pos = std::make_unique<Position>();
    auto cache = std::make_unique<eval::PawnCache>();
    long long sum = 0;
    for (auto _ : state) {
        for (const Snapshot& s : set) {
            std::memcpy(static_cast<void*>(pos.get()), s.bytes, kEvalPart);
            sum += eval::Evaluate(*pos, *cache);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.size()));
    state.counters["positions"] = static_cast<double>(set.size());
}
}  // namespace

BENCHMARK(BM_EvalPositions);
