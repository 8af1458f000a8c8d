// Shared set-up for tests: the board's tables are built once per test binary.
#pragma once

#include <string>
#include <vector>

#include <cstdint>
#include <memory>

#include "board/position.h"
#include "eval/nnue/network.h"

void EnsureEngineTables();

// A network with weights drawn across their legal ranges, so sums overflow nothing but every
// clamp of the output layer is exercised; each bucket's output layer differs.
std::unique_ptr<nnue::Network> RandomNetwork(std::uint64_t seed, int hidden = nnue::kHidden, int buckets = 1);

// A position set from the FEN text (tables built first).
Position FromFen(const std::string& fen);

struct PerftCase {
    std::string fen;
    std::vector<unsigned long long> counts;  // counts[d - 1] = nodes at depth d
};
// The cases of a file in tests/data: "perft.epd" (standard chess) or "perft960.epd" (Chess960).
std::vector<PerftCase> LoadPerftSuite(const std::string& file = "perft.epd");

// Asserts that two records agree in every field make and unmake keep (the evaluation's scratch
// fields and the undo records themselves are not compared); callers check HasFatalFailure().
void ExpectSameRecord(const Position& a, const Position& b, const std::string& where);
