// Static evaluation speed: evaluations per second over a fixed set of varied positions, and the
// hand-written evaluation against the network along lines of play, as the search meets them.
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
#include "eval/nnue/accumulator_stack.h"
#include "eval/nnue/embedded.h"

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

// Visits every position up to depth plies from pos: visit.evaluate at each, through visit's own
// make and unmake.
template <typename Visit>
void WalkLines(Position& pos, int depth, Visit& visit) {
    visit.evaluate(pos);
    if (depth == 0) return;
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    const int us = pos.turn;
    for (int i = 0; i < list.count; ++i) {
        visit.play(pos, list.entries[i].move);
        if (!pos.in_check(us)) WalkLines(pos, depth - 1, visit);
        visit.undo(pos);
    }
}

struct SnapshotVisit {
    std::vector<Snapshot>& out;
    void evaluate(Position& pos) {
        Snapshot s;
        std::memcpy(s.bytes, &pos, kEvalPart);
        out.push_back(s);
    }
    void play(Position& pos, unsigned move) { DoMove(pos, move); }
    void undo(Position& pos) { UndoMove(pos); }
};

const std::vector<Snapshot>& Positions() {
    static std::vector<Snapshot> set;
    static std::once_flag once;
    std::call_once(once, [] {
        InitBoardTables();
        auto pos = std::make_unique<Position>();
        std::vector<Snapshot> all;
        for (const char* fen : kRoots) {
            pos->set_fen(fen);
            SnapshotVisit visit{all};
            WalkLines(*pos, 2, visit);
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

// Lines of play: every position two plies from each root is made, evaluated and unmade, so the
// network's figure includes its accumulator updates; the hand-written one pays make and unmake alike.
struct HandWrittenVisit {
    eval::PawnCache cache;
    long long sum = 0, count = 0;
    void evaluate(Position& pos) { sum += eval::Evaluate(pos, cache), ++count; }
    void play(Position& pos, unsigned move) { DoMove(pos, move); }
    void undo(Position& pos) { UndoMove(pos); }
};

struct NetworkVisit {
    nnue::Network network;
    nnue::AccumulatorStack stack;
    long long sum = 0, count = 0;
    void evaluate(Position& pos) { sum += stack.evaluate(pos), ++count; }
    void play(Position& pos, unsigned move) { stack.play(pos, move); }
    void undo(Position& pos) { stack.undo(pos); }
};

template <typename Visit>
void RunLines(benchmark::State& state, Visit& visit, auto&& start) {
    InitBoardTables();
    auto pos = std::make_unique<Position>();
    for (auto _ : state) {
        for (const char* fen : kRoots) {
            pos->set_fen(fen);
            start(*pos);
            WalkLines(*pos, 2, visit);
        }
        benchmark::DoNotOptimize(visit.sum);
    }
    state.SetItemsProcessed(visit.count);
}

void BM_HandWrittenEvalLines(benchmark::State& state) {
    auto visit = std::make_unique<HandWrittenVisit>();
    RunLines(state, *visit, [](Position&) {});
}

void BM_NetworkEvalLines(benchmark::State& state) {
    auto visit = std::make_unique<NetworkVisit>();
    std::string error;
    if (!nnue::ReadEmbeddedNetwork(visit->network, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RunLines(state, *visit, [&](Position& pos) { visit->stack.reset(visit->network, pos); });
}
}  // namespace

BENCHMARK(BM_EvalPositions);
BENCHMARK(BM_HandWrittenEvalLines);
BENCHMARK(BM_NetworkEvalLines);
