// Win/draw/loss model: per mille that always adds up, colour symmetry, monotone in the score, mate
// scores, and the broad shape of the fit.
#include <gtest/gtest.h>

#include <climits>

#include "eval/wdl.h"

namespace {

// Scores from mated to mating, including the clamp edges and scores the search never prints.
constexpr int SCORES[] = {INT_MIN + 1, -31990, -4001, -4000, -1500, -300, -101, -1, 0,
                          1,           37,     100,   299,   800,   3999,  4000, 31990, INT_MAX};
// Below, at and inside the clamped range, a lone king pair, and promoted material past the start.
constexpr int MATERIALS[] = {0, 3, 7, 8, 9, 17, 30, 45, 58, 70, 77, 78, 79, 103};

TEST(WdlTest, PerMilleAddsUpAndMirrorsTheColours) {
    for (int material : MATERIALS)
        for (int cp : SCORES) {
            SCOPED_TRACE(testing::Message() << "cp " << cp << ", material " << material);
            Wdl wdl = WdlFromScore(cp, material);
            EXPECT_EQ(wdl.win + wdl.draw + wdl.loss, 1000);
            EXPECT_GE(wdl.win, 0);
            EXPECT_LE(wdl.win, 1000);
            EXPECT_GE(wdl.draw, 0);
            EXPECT_LE(wdl.draw, 1000);
            EXPECT_GE(wdl.loss, 0);
            EXPECT_LE(wdl.loss, 1000);

            Wdl mirrored = WdlFromScore(-cp, material);
            EXPECT_EQ(mirrored.win, wdl.loss);
            EXPECT_EQ(mirrored.draw, wdl.draw);
            EXPECT_EQ(mirrored.loss, wdl.win);
            if (cp == 0) {
                EXPECT_EQ(wdl.win, wdl.loss);
            }
        }
}

// Every score in the range the model resolves, so a rounding fix-up that breaks order shows.
TEST(WdlTest, MoreScoreNeverLowersTheWinNorRaisesTheLoss) {
    for (int material : MATERIALS) {
        Wdl previous = WdlFromScore(-5000, material);
        for (int cp = -4999; cp <= 5000; ++cp) {
            Wdl wdl = WdlFromScore(cp, material);
            ASSERT_GE(wdl.win, previous.win) << "cp " << cp << ", material " << material;
            ASSERT_LE(wdl.loss, previous.loss) << "cp " << cp << ", material " << material;
            previous = wdl;
        }
    }
}

TEST(WdlTest, MateScoresAreCertain) {
    for (int material : MATERIALS) {
        Wdl mating = WdlFromScore(31990, material);
        EXPECT_EQ(mating.win, 1000) << "material " << material;
        Wdl mated = WdlFromScore(-31990, material);
        EXPECT_EQ(mated.loss, 1000) << "material " << material;
    }
}

// What the self-play games showed: an even score is mostly a draw in the endgame and much less so
// with the pieces on, and a pawn up in the middlegame wins about half the games.
TEST(WdlTest, DrawsThinOutAsMaterialGrows) {
    int previousDraw = 1001;
    for (int material = WDL_MATERIAL_MIN; material <= WDL_MATERIAL_MAX; ++material) {
        Wdl even = WdlFromScore(0, material);
        EXPECT_LT(even.draw, previousDraw) << "material " << material;
        previousDraw = even.draw;
    }
    EXPECT_GT(WdlFromScore(0, 10).draw, 700);
    EXPECT_LT(WdlFromScore(0, 70).draw, 400);

    Wdl pawnUp = WdlFromScore(100, 70);
    EXPECT_GT(pawnUp.win, 400);
    EXPECT_LT(pawnUp.win, 700);
    EXPECT_GT(pawnUp.loss, 100);
    EXPECT_LT(pawnUp.loss, 300);
}

TEST(WdlTest, MaterialCountWeighsThePieces) {
    EXPECT_EQ(MaterialCount(16, 4, 4, 4, 2), WDL_MATERIAL_MAX);  // the start position
    EXPECT_EQ(MaterialCount(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(MaterialCount(1, 1, 0, 0, 0), 4);
    EXPECT_EQ(MaterialCount(0, 0, 1, 1, 0), 8);
    EXPECT_EQ(MaterialCount(0, 0, 0, 0, 1), 9);
}

}  // namespace
