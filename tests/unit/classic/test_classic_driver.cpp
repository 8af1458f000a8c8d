// Time budget and limits of the search driver.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "util/clock.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "classic/classic_search.h"
#include "classic/request.h"
#include "classic_support.h"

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
        // Extreme clock fields: no sum wraps, and no budget is negative (that would switch the
        // time test off and leave the search endless).
        {100000, 100000, INT_MAX, 0, 0, 0, 0, 75000},
        {400, 400, INT_MAX, INT_MAX, 0, 0, 1, 300},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, 0, INT_MAX / 4 * 3},
        {INT_MAX, INT_MAX, 0, 0, 1, 0, 0, INT_MAX / 2},
        {INT_MAX, INT_MAX, 0, 0, 40, 0, 0, INT_MAX / 40},
        {-1000, -1000, 0, 0, 40, 0, 0, 0},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0, 0, 1, 0},
        {60000, 60000, 0, 0, -3, 0, 0, 0},
        {0, 0, 1000, 1000, 0, 0, 0, 750},         // an empty clock spends at most 3/4 of its increment
        {0, 0, INT_MAX, INT_MAX, 0, 0, 0, 60000},  // and never more than a minute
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

// Queens everywhere: one first iteration takes far longer than any limit below.
TEST(ThinkTest, LimitsHoldFromTheFirstIteration) {
    ClassicHarness h;
    const std::string fen = "1qqqkqq1/qqqqqqqq/8/8/8/8/QQQQQQQQ/1QQQKQQ1 w - - 0 1";
    const struct {
        uint64_t node_limit;
        int movetime;
    } cases[] = {{1000, 0}, {0, 100}};
    for (const auto& c : cases) {
        auto param = std::make_unique<SearchParameter_t>();
        param->own_book = false;
        param->node_limit = c.node_limit;
        param->movetime = c.movetime;
        param->board.set_fen(fen);
        unsigned int best[512] = {0};
        const int64_t t0 = NowMs();
        h.search->ZevoThinkCombined(param->board, best, *param, nullptr);
        const int64_t spent = NowMs() - t0;
        const std::string what = c.node_limit ? "nodes " + std::to_string(c.node_limit) : "movetime";
        if (c.node_limit) {
            EXPECT_LE(h.search->nodes.load(), c.node_limit + 1) << what;
        }
        EXPECT_LT(spent, 2000) << what;  // a liveness bound, far above the limit
        EXPECT_EQ(param->board.fen(), fen) << what;
        EXPECT_EQ(param->board.undo_count, 0) << what;
        // The answer so far: none, or a legal move.
        if (best[0]) {
            EXPECT_TRUE(PlayUciMove(param->board, UciMoveString(best[0]))) << what << " " << UciMoveString(best[0]);
        }
    }
}
