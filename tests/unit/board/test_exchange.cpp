#include <gtest/gtest.h>


#include "board/move.h"
#include "board/position.h"
#include "tools/see.h"
#include "classic/sungnext.h"
#include "test_support.h"
#include "classic/trans.h"

namespace {
class SeeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureEngineTables();
    }
};

int Square(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Each exchange valued by both evaluators: SeeTestGain in kSeeTestValue units, the picker's ExchangeGain in its
// own 100/325/325/500/1000 scale.
TEST_F(SeeTest, ListedExchanges) {
    struct Case {
        const char* what;
        const char* fen;
        const char* from;
        const char* to;
        int see, zevo;
    } cases[] = {
        {"pawn takes undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 832, 325},
        {"pawn takes knight defended by a pawn", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 576, 225},
        {"queen takes pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2", "d5", -2288, -900},
        // Rd2xd5 Rxd5 Rd1xd5: the rear rook counts from the start.
        {"rook backed by a rook", "3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2", "d5", 256, 100},
        {"rook without the second rook", "3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", "d2", "d5", -1036, -400},
        // Black's bishop on c7 must recapture before the knight on c6: that opens the diagonal for
        // the white bishop on b8 and the exchange goes on to win the pawn. The picker's own
        // evaluator takes knights before bishops and so sees a loss.
        {"bishop recaptures before knight", "kB6/2b5/2n5/4p3/8/6B1/8/4R2K w - - 0 1", "g3", "e5", 256, -75},
        {"empty square attacked", "4k3/8/8/8/3p4/8/8/2B1K3 w - - 0 1", "c1", "e3", -832, -325},
        {"empty square safe", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "c1", "e3", 0, 0},
        {"black takes a defended pawn", "4k3/8/8/3n4/8/4P3/5P2/4K3 b - - 0 1", "d5", "e3", -576, -225},
    };
    for (const Case& c : cases) {
        Position b;
        b.set_fen(c.fen);
        EXPECT_EQ(c.see, SeeTestGain(b, Square(c.from), Square(c.to))) << c.what;
        EXPECT_EQ(c.zevo, ExchangeGain(b, Square(c.from), Square(c.to))) << c.what;
    }
}

TEST_F(SeeTest, KingTakingIntoAnAttackedSquare) {
    Position b;
    b.set_fen("4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1");
    EXPECT_EQ(-32767, ExchangeGain(b, Square("e1"), Square("d2")));
    // The king counts 0 in the picker's scale, so its captures are never put off as losing.
    EXPECT_FALSE(IsLosingCapture(b, EncodeMove(Square("e1"), Square("d2"), wKing, bPawn, 0, 0, 0)));
    EXPECT_EQ(256 - 4096, SeeTestGain(b, Square("e1"), Square("d2")));
}
}  // namespace
