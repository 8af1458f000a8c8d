#include "search/time_manager.h"

#include <algorithm>

namespace {
// Inputs are clamped to this (about 35 years): beyond any real clock, and small enough that no
// product below can overflow 64 bits.
constexpr int64_t kMaxInputMs = int64_t{1} << 40;
// The least budget: the search still returns a move when the clock holds nothing.
constexpr int64_t kMinBudgetMs = 1;
// A given movestogo beyond this is planned as this: the time control's later moves are far off.
constexpr int kMaxMovesToGo = 50;
// Moves still to play without movestogo: 24 at the start, one fewer every two moves, never
// below 16. Searches end well before their soft budget, so these plan about as many moves again,
// and most of the clock is spent by the end of a long game.
constexpr int kMovesLeftAtStart = 24;
constexpr int kMovesLeftLeast = 16;
constexpr int kMovesPerMovesLeftStep = 2;
// Three quarters of the increment is spent on the move; the rest builds a reserve.
constexpr int64_t kIncrementShareNum = 3, kIncrementShareDen = 4;
// An unstable search may run to five times its planned share.
constexpr int64_t kHardPerSoft = 5;
// No single move takes more than 60 % of the usable clock, leaving time for the next moves...
constexpr int64_t kHardShareNum = 6, kHardShareDen = 10;
// ...except the last move before the clock is refilled, which may take 90 %.
constexpr int64_t kLastMoveShareNum = 9, kLastMoveShareDen = 10;
// Soft is at most half of hard, so a soft scaled up for an unstable search still means something.
constexpr int64_t kSoftPerHardDen = 2;

int64_t ClampMs(int64_t v) { return std::clamp<int64_t>(v, 0, kMaxInputMs); }
}  // namespace

TimeBudget ComputeBudget(const TimeInput& in) {
    const int64_t time_left = ClampMs(in.time_left);
    const int64_t increment = ClampMs(in.increment);
    const int64_t overhead = ClampMs(in.overhead);
    const int movestogo = std::clamp(in.movestogo, 0, kMaxMovesToGo);
    const int move_number = std::max(in.move_number, 0);

    const int64_t avail = std::max(time_left - overhead, kMinBudgetMs);

    const int moves_left = movestogo > 0 ? movestogo
                                         : std::max(kMovesLeftLeast,
                                                    kMovesLeftAtStart - move_number / kMovesPerMovesLeftStep);
    const int64_t share = avail / moves_left + increment * kIncrementShareNum / kIncrementShareDen;

    const int64_t cap = movestogo == 1 ? avail * kLastMoveShareNum / kLastMoveShareDen
                                       : avail * kHardShareNum / kHardShareDen;
    const int64_t hard = std::max(std::min(share * kHardPerSoft, cap), kMinBudgetMs);
    const int64_t soft = std::clamp(std::min(share, hard / kSoftPerHardDen), kMinBudgetMs, hard);
    return {soft, hard};
}
