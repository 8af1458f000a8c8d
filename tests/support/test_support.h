// Shared set-up for tests: the board's tables are built once per test binary.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"

void EnsureEngineTables();

// A position set from the FEN text (tables built first).
Position FromFen(const std::string& fen);

struct PerftCase {
    std::string fen;
    std::vector<unsigned long long> counts;  // counts[d - 1] = nodes at depth d
};
std::vector<PerftCase> LoadPerftSuite();

// Asserts that two records agree in every field make and unmake keep (the evaluation's scratch
// fields and the undo records themselves are not compared); callers check HasFatalFailure().
void ExpectSameRecord(const Position& a, const Position& b, const std::string& where);
