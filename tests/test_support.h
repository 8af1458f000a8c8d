// Shared set-up for tests: the engine's tables (transposition table included) are built once per
// test binary.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"

void EnsureEngineTables();

struct PerftCase {
    std::string fen;
    std::vector<unsigned long long> counts;  // counts[d - 1] = nodes at depth d
};
std::vector<PerftCase> LoadPerftSuite();

// Asserts that two records agree in every field make and unmake keep (the evaluation's scratch
// fields and the undo records themselves are not compared); callers check HasFatalFailure().
void ExpectSameRecord(const charboard_typ& a, const charboard_typ& b, const std::string& where);
