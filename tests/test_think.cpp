// Time budget of the search driver.
#include <gtest/gtest.h>

#include <memory>

#include "think.h"

TEST(ThinkTest, TimeBudgetTable) {
    auto param = std::make_unique<SearchParameter_t>();
    struct Case {
        int wtime, btime, winc, binc, movestogo, movetime, side, expected;
    } cases[] = {
        {60000, 60000, 0, 0, 40, 0, 0, 1500},     // plain clock: a fortieth
        {60000, 60000, 0, 0, 40, 0, 1, 1500},
        {60000, 60000, 0, 0, 1, 0, 0, 30000},     // last move before the control: half
        {60000, 60000, 1000, 0, 0, 0, 0, 3000},   // sudden death with increment
        {60000, 60000, 0, 1000, 0, 0, 0, 1500},   // black's increment does not count for white
        {60000, 40000, 0, 0, 0, 0, 1, 1000},      // sudden death without increment
        {60000, 60000, 0, 0, 10, 0, 0, 6000},
        {60000, 60000, 0, 0, 80, 0, 0, 1500},     // more than 40 moves count as 40
        {0, 0, 0, 0, 40, 0, 0, 0},                // no clock
        {60000, 60000, 0, 0, 40, 700, 0, 700},    // a fixed time wins over the clock
        {400, 400, 2000, 2000, 0, 0, 0, 300},     // an increment larger than the clock is capped
    };
    for (const Case& c : cases) {
        param->time[0] = c.wtime;
        param->time[1] = c.btime;
        param->inc[0] = c.winc;
        param->inc[1] = c.binc;
        param->movestogo = c.movestogo;
        param->movetime = c.movetime;
        EXPECT_EQ(ZevoMoveTime(*param, c.side), c.expected)
            << c.wtime << "/" << c.btime << " inc " << c.winc << "/" << c.binc << " mtg " << c.movestogo;
    }
}
