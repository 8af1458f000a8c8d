// Search limits through the real binary: every limited search answers, in either search mode.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "test_support.h"

TEST(LimitsTest, LimitedSearchesAnswerInTime) {
    EnsureEngineTables();
    // Queens everywhere: a single first iteration lasts far longer than any of these limits.
    const std::string fen = "1qqqkqq1/qqqqqqqq/8/8/8/8/QQQQQQQQ/1QQQKQQ1 w - - 0 1";
    const char* goes[] = {
        "go movetime 100",
        "go nodes 1000",
        // An increment near the int limit: the budget is capped by the clock, not wrapped.
        "go wtime 400 btime 400 winc 2147483647 binc 2147483647",
    };
    for (const bool classic : {true, false}) {
        EngineProcess e;
        ASSERT_TRUE(e.read_banner());
        if (classic) e.send("setoption name Classic value true");
        for (const char* go : goes) {
            const std::string what = std::string(classic ? "classic: " : "default: ") + go;
            e.send("position fen " + fen);
            const long long t0 = EngineProcess::now();
            e.send(go);
            std::string best;
            // A liveness bound, far above every limit.
            ASSERT_TRUE(e.wait_for("bestmove ", 2000, nullptr, &best)) << what;
            EXPECT_LT(EngineProcess::now() - t0, 2000) << what;
            static Position pos;
            pos.set_fen(fen);
            EXPECT_TRUE(PlayUciMove(pos, best.substr(9))) << what << ": " << best;
        }
        EXPECT_EQ(e.quit(2000), 0);
    }
}
