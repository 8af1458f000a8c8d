// Playing weaker on purpose (UCI_LimitStrength, UCI_Elo): fewer nodes, and a choice among the
// best few moves that leans more towards worse ones the lower the level.
#pragma once

#include <cstdint>
#include <random>

struct SearchOutcome;

inline constexpr int kMinElo = 1200;
inline constexpr int kMaxElo = 2200;

struct StrengthLevel {
    uint64_t nodes;   // the search's node limit
    int lines;        // root moves searched as candidates
    int temperature;  // centipawns: a move this much worse is e times less likely; 0 = always the best
};

StrengthLevel LevelForElo(int elo);

// A candidate of the outcome chosen with probability exp((score - best) / temperature).
unsigned PickMove(const SearchOutcome& outcome, int temperature, std::mt19937_64& rng);
