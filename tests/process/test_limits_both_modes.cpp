// Search limits through the real binary: every limited search answers, in either search mode;
// a search without limits that ends by itself holds its answer until asked in the default mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(LimitsTest, SearchesWithoutLimitsAnswerOnlyWhenAsked) {
    // Both searches end by themselves at once: a mate in one reaches the deepest iteration, a
    // position without legal moves has nothing to search.
    const std::string mate = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30";
    const std::string stuck = "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 30";
    const char* const deepest = "info depth 127 ";
    const char* const nothing = "info depth 0 score mate 0";
    const struct {
        bool classic;
        const std::string& fen;
        const char* go;
        const char* ended;  // the line that shows a held search is over; none: the answer comes by itself
        const char* best;   // how the answer starts
    } cases[] = {
        {false, mate, "go", deepest, "bestmove d1d8"},
        {false, mate, "go infinite", deepest, "bestmove d1d8"},
        {false, mate, "go searchmoves d1d8 g1f1", deepest, "bestmove d1d8"},
        {false, mate, "go ponder", deepest, "bestmove d1d8"},
        {false, stuck, "go", nothing, "bestmove 0000"},
        {false, stuck, "go infinite", nothing, "bestmove 0000"},
        {false, stuck, "go ponder", nothing, "bestmove 0000"},
        {false, mate, "go depth 5", nullptr, "bestmove d1d8"},
        {false, mate, "go mate 1", nullptr, "bestmove d1d8"},
        {false, stuck, "go depth 5", nullptr, "bestmove 0000"},
        // Classic keeps 2.6's answers: a plain "go" has an empty clock, so its move is any.
        {true, mate, "go", nullptr, "bestmove "},
        {true, stuck, "go", nullptr, "bestmove 0000"},
    };
    for (const bool classic : {false, true}) {
        EngineProcess e;
        ASSERT_TRUE(classic ? e.read_banner_classic() : e.read_banner());
        for (const auto& c : cases) {
            if (c.classic != classic) continue;
            const std::string what = std::string(classic ? "classic: " : "default: ") + c.fen + " / " + c.go;
            e.send("position fen " + c.fen);
            e.send(c.go);
            std::string best;
            if (c.ended) {
                std::vector<std::string> seen;
                ASSERT_TRUE(e.wait_for(c.ended, 10000, &seen)) << what;
                const std::vector<std::string> more = e.lines_for(300);
                seen.insert(seen.end(), more.begin(), more.end());
                for (const std::string& l : seen) EXPECT_NE(l.rfind("bestmove", 0), 0u) << what << ": " << l;
                // A ponder search answers at "ponderhit", the others at "stop".
                e.send(std::string(c.go) == "go ponder" ? "ponderhit" : "stop");
                ASSERT_TRUE(e.wait_for("bestmove", 1000, nullptr, &best)) << what;
            } else {
                ASSERT_TRUE(e.wait_for("bestmove", 5000, nullptr, &best)) << what;
            }
            EXPECT_EQ(best.rfind(c.best, 0), 0u) << what << ": " << best;
            if (classic) e.wait_for("Uci search thread end.", 2000);
        }
        if (classic) {
            EXPECT_EQ(e.quit(2000), 0);
            continue;
        }
        // "quit" while an answer is held ends the engine at once, without the answer.
        e.send("position fen " + mate);
        e.send("go");
        ASSERT_TRUE(e.wait_for(deepest, 10000));
        const long long t0 = EngineProcess::now();
        e.send("quit");
        std::vector<std::string> after;
        e.wait_for("bestmove", 1000, &after);
        for (const std::string& l : after) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
        EXPECT_EQ(e.wait_exit(2000), 0);
        EXPECT_LT(EngineProcess::now() - t0, 1500);
    }
}
