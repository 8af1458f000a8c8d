// "bench": a fixed-depth search over fixed positions whose node count is the search's signature.
#pragma once

#include <cstdint>

// Openings, middlegames and endgames, quiet and tactical.
inline constexpr const char* kBenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkb1r/pppp1ppp/5n2/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3",
    "r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq d3 0 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 4 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 1 6",
    "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkbnr/ppp2ppp/4p3/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq d6 0 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 2 11",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 4 8",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP1QPPP/R4RK1 w - - 2 12",
    "3r1rk1/pp3ppp/2n1b3/q1pp4/8/P1PBPN2/2Q2PPP/R4RK1 w - - 0 15",
    "r1bqr1k1/pp3pbp/2np1np1/2p1p3/2P1P3/2NP1NP1/PP3PBP/R1BQR1K1 w - - 0 10",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
    "2r3k1/pp3ppp/4p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 25",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/8/2K5/8/3P4/8 w - - 0 1",
    "8/5pk1/6p1/8/3R4/6P1/5PK1/r7 w - - 0 40",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/1p4k1/p1p5/P1P3K1/1P6/8/8 w - - 0 50",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "8/8/8/4k3/8/8/8/R3K3 w Q - 0 1",
    "6k1/pp4p1/2p4p/3p4/3P2P1/2P4P/PP3r2/5RK1 w - - 0 30",
    "8/3k4/3p4/p2P1p2/P2P1P2/8/8/4K3 w - - 0 1",
    "5rk1/5ppp/p7/1p6/8/1B6/PPP3PP/4R1K1 w - - 0 28",
    "r5k1/5ppp/8/8/8/8/5PPP/1Q4K1 w - - 0 1",
    "3qr1k1/1p3pbp/p2p2p1/2pP4/P1P1N3/1P2Q1P1/5PKP/4R3 w - - 0 24",
    "r1bq1rk1/pppp1ppp/2n2n2/4p3/1bB1P3/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 0 6",
};

// The depth RunBench uses when none is given. Node totals taken at another depth cannot be
// compared with totals taken at this one.
inline constexpr int BENCH_DEPTH = 11;

// What RunBench returns, summed over the whole kBenchPositions list.
struct BenchResult {
    // Sum of fixed_depth_nodes over every bench position at the requested depth.
    uint64_t nodes;
    // nodes * 1000 / elapsed milliseconds. For example, 2,000,000 nodes in 500 ms gives 4,000,000.
    // When the run takes under 1 ms the elapsed time is 0, and nps is then the node count itself
    // rather than a division by zero.
    uint64_t nps;
};
// Only declared, because the header takes Engine by reference. The full type is needed only in
// bench.cpp, which includes engine/engine.h.
class Engine;

// Searches every bench position to the depth in the default mode from a cleared table and history.
BenchResult RunBench(Engine& engine, int depth = BENCH_DEPTH);
// "bench": runs it and prints "N nodes N nps".
void PrintBench(Engine& engine);
