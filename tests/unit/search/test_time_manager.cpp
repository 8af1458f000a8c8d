// Time budgets from the clock: invariants over one table of clocks, hand-worked values, and the
// driver's input from the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "board/move_generation.h"
#include "board/position.h"
#include "search/driver.h"
#include "search/time_manager.h"
#include "test_support.h"

namespace {
constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

std::string Describe(const TimeInput& in) {
    std::ostringstream out;
    out << "time " << in.time_left << " inc " << in.increment << " togo " << in.movestogo << " overhead "
        << in.overhead << " move " << in.move_number;
    return out.str();
}

void ExpectNoSmaller(const TimeBudget& more, const TimeBudget& base, const char* what) {
    EXPECT_GE(more.soft, base.soft) << what;
    EXPECT_GE(more.hard, base.hard) << what;
}
}  // namespace

TEST(TimeManagerTest, BudgetsStayInsideTheClock) {
    // time_left, increment, movestogo, overhead, move_number
    const TimeInput clocks[] = {
        {1000, 10, 0, 30, 0},          // 1 s + 0.01 s
        {1000, 10, 0, 30, 80},         // late in a bullet game
        {60, 10, 0, 30, 120},          // bullet clock nearly gone
        {4000, 40, 0, 30, 10},         // 4 s + 0.04 s
        {180000, 2000, 0, 30, 25},     // 3 min + 2 s
        {5400000, 30000, 0, 30, 0},    // classical with increment
        {7200000, 0, 40, 30, 0},       // classical, 40 moves to go
        {60000, 0, 40, 30, 0},         // 1 min for 40 moves
        {60000, 0, 2, 30, 38},         // two moves before the refill
        {60000, 0, 1, 30, 39},         // the last move before the refill
        {500, 0, 1, 30, 39},           // the last move, little left
        {10000, 0, 500, 30, 0},        // movestogo past any plan
        {5, 0, 0, 30, 60},             // GUI clock near zero
        {5, 0, 1, 30, 60},             // near zero, last move before the refill
        {31, 0, 0, 30, 60},            // one ms above the overhead
        {2, 0, 0, 0, 0},               // two ms and no overhead
        {1, 0, 0, 0, 0},               // one ms
        {0, 0, 0, 30, 0},              // flag already down
        {0, 100, 0, 30, 0},            // nothing on the clock, increment to come
        {500, 0, 0, 1000, 0},          // overhead larger than the clock
        {500, 1000, 40, 1000, 0},      // ... with increment and movestogo
        {100, int64_t{1} << 31, 0, 30, 0},  // huge increment, tiny clock
        {kHuge, kHuge, 0, 0, 0},       // absurd clock and increment
        {kHuge, kHuge, 1, kHuge, 1 << 30},
        {-1000, -10, -5, -30, -1},     // negative everything
        {10000, -500, 0, -30, 0},      // negative increment and overhead
    };
    for (const TimeInput& in : clocks) {
        SCOPED_TRACE(Describe(in));
        const TimeBudget b = ComputeBudget(in);
        EXPECT_GE(b.soft, 1);
        EXPECT_LE(b.soft, b.hard);
        if (in.time_left > in.overhead) {
            EXPECT_LE(b.hard, std::max<int64_t>(1, in.time_left - in.overhead));
        }
        if (in.time_left > 1) {
            EXPECT_LT(b.hard, in.time_left);
        }

        for (int64_t extra : {int64_t{1}, int64_t{1000}, int64_t{3600000}}) {
            TimeInput more = in;
            if (more.time_left <= kHuge - extra) more.time_left += extra;
            ExpectNoSmaller(ComputeBudget(more), b, "more time left");
            more = in;
            if (more.increment <= kHuge - extra) more.increment += extra;
            ExpectNoSmaller(ComputeBudget(more), b, "more increment");
        }
    }
}

TEST(TimeManagerTest, TypicalControls) {
    struct Case {
        TimeInput in;
        int64_t soft, hard;
    };
    const Case cases[] = {
        // 3970 ms usable, 19 moves planned at move 10: 208 + 3/4 of 40 = 238; hard 5x.
        {{4000, 40, 0, 30, 10}, 238, 1190},
        // Without the increment the share is the clock's alone.
        {{4000, 0, 0, 30, 10}, 208, 1040},
        // 59970 ms over 40 moves: 1499; hard 5x.
        {{60000, 0, 40, 30, 0}, 1499, 7495},
        // Last move before the refill: hard is 90 % of 9970, soft half of that.
        {{10000, 0, 1, 30, 0}, 4486, 8973},
        // Two moves to go: hard is 60 % of the usable clock.
        {{10000, 0, 2, 30, 0}, 2991, 5982},
        // Late in a long game the share stops shrinking at 16 moves: 299970 / 16 = 18748.
        {{300000, 0, 0, 30, 100}, 18748, 93740},
        // The clock is gone: the least budgets, so a move comes at once.
        {{5, 0, 0, 30, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.in));
        const TimeBudget b = ComputeBudget(c.in);
        EXPECT_EQ(b.soft, c.soft);
        EXPECT_EQ(b.hard, c.hard);
    }
}

// The driver plans with the game's move number: read from the FEN and counted on by the moves
// played on it. The moves planned taper from 24 towards 16, so the same clock buys a larger share
// per move late in the game than at its start.
TEST(TimeManagerTest, ClockInputCountsTheGamesMoves) {
    SearchLimits limits;
    limits.time[WHITECOLOR] = limits.time[BLACKCOLOR] = 60000;
    limits.clock_given[WHITECOLOR] = limits.clock_given[BLACKCOLOR] = true;
    EnsureEngineTables();

    Position start;
    EXPECT_EQ(ClockInput(limits, start).move_number, 0);
    for (const char* move : {"e2e4", "e7e5", "g1f3"}) ASSERT_TRUE(PlayUciMove(start, move));
    EXPECT_EQ(ClockInput(limits, start).move_number, 1);
    ASSERT_TRUE(PlayUciMove(start, "b8c6"));
    EXPECT_EQ(ClockInput(limits, start).move_number, 2);

    Position late;
    ASSERT_TRUE(late.set_fen("r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2QK2R b KQ - 4 30"));
    EXPECT_EQ(ClockInput(limits, late).move_number, 29);
    ASSERT_TRUE(PlayUciMove(late, "c6b4"));
    EXPECT_EQ(ClockInput(limits, late).move_number, 30);

    // 60 s less the 30 ms overhead: a 24th of it at the start, a 16th at move 30.
    Position opening;
    const TimeBudget early = ComputeBudget(ClockInput(limits, opening));
    const TimeBudget later = ComputeBudget(ClockInput(limits, late));
    EXPECT_EQ(early.soft, 59970 / 24);
    EXPECT_EQ(later.soft, 59970 / 16);
    EXPECT_GT(later.hard, early.hard);
}
