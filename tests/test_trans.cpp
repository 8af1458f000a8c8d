/*
 * Checks the transposition table end to end: the order in which the key tables are filled, how a
 * position's key is summed, when a probe settles a score against the window, which slot of a
 * four-entry bucket a store replaces, and how the table is sized when memory is short. Each test
 * starts with an empty table, and afterwards any allocation limit is lifted and the 16 MB table is
 * restored.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "board/position.h"
#include "test_support.h"
#include "classic/trans.h"

namespace {
class TransTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureEngineTables();
        ZevoClearTrans();
    }
    void TearDown() override {
        ZevoSetTransLimit(0);
        // A 16 MB request yields 1048576 entries (see the sizing cases), so only tests that
        // resized the table pay for a new allocation.
        if (tt_size != 1048576) ZevoAllocTrans(16);
    }
};

charboard_typ Position(const char* fen) {
    charboard_typ b;
    b.pos_fromfen(fen);
    return b;
}

TEST_F(TransTest, KeysAreDrawnInOrderFromOneSequence) {
    uint64_t next = 1;
    // Replays the linear congruential sequence. The 792 draws cover 12 piece rows of 64 squares
    // (0..767), then 16 castling entries (768..783), then 8 en-passant files (784..791).
    auto draw = [&next] { return next = next * 1103515245ULL + 12345ULL; };
    uint64_t expected[792];
    for (uint64_t& v : expected) v = draw();
    EXPECT_EQ(expected[0], zob_piece[0][0]);
    EXPECT_EQ(expected[64 + 5], zob_piece[1][5]);
    EXPECT_EQ(expected[11 * 64 + 63], zob_piece[11][63]);
    EXPECT_EQ(expected[768], zob_castle[0]);
    EXPECT_EQ(expected[783], zob_castle[15]);
    EXPECT_EQ(expected[784], zob_ep[0]);
    EXPECT_EQ(expected[791], zob_ep[7]);
}

TEST_F(TransTest, KeySumsPiecesRightsAndEnPassantFile) {
    // Squares count from a1 = 0, so a1, e1 and e8 are 0, 4 and 60; the lone Q right selects
    // castling entry 2.
    charboard_typ b = Position("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    // White rook on a1 uses row 6, white king row 10, black king row 11.
    EXPECT_EQ(zob_piece[6][0] ^ zob_piece[10][4] ^ zob_piece[11][60] ^ zob_castle[2], ZevoComputeHashKey(b));

    charboard_typ black = Position("4k3/8/8/8/8/8/8/R3K3 b Q - 0 1");
    // The side to move is not a summed term: with black to move the key is the bitwise complement
    // of the white-to-move key.
    EXPECT_EQ(~ZevoComputeHashKey(b), ZevoComputeHashKey(black));

    charboard_typ ep = Position("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const uint64_t with_d6 = ZevoComputeHashKey(ep);
    ep.enpass = 19;  // d3: same file, other rank
    EXPECT_EQ(with_d6, ZevoComputeHashKey(ep));
    // Dropping the square removes exactly the file-3 term that both d6 and d3 select.
    ep.enpass = NO_ENPASS;
    EXPECT_EQ(with_d6 ^ zob_ep[3], ZevoComputeHashKey(ep));
}

TEST_F(TransTest, RetrieveSettlesOnlyBoundsOutsideTheWindow) {
    charboard_typ b = Position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const unsigned int stored_move = 0x0000170c;
    struct Case {
        int bound, score, alpha, beta;
        int settles;
    } cases[] = {
        {TRANS_UPPER, -50, -40, 40, 1}, {TRANS_UPPER, -30, -40, 40, 0}, {TRANS_LOWER, 60, -40, 40, 1},
        {TRANS_LOWER, 30, -40, 40, 0},  {TRANS_EXACT, 10, -40, 40, 0},  {TRANS_EXACT, 40, -40, 40, 1},
        {TRANS_EXACT, -40, -40, 40, 1},
    };
    // A bound settles only when it already decides the window: an upper bound at or below alpha
    // (-50 <= -40), a lower bound at or above beta (60 >= 40), or an exact score on either edge.
    // An exact 10 inside (-40, 40) does not settle. Settled or not, move and score are written
    // back.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " score " << c.score);
        ZevoClearTrans();
        ZevoTransStore(b, stored_move, c.score, c.bound, 5, 2);
        unsigned int move = 0;
        int score = 12345;
        EXPECT_EQ(c.settles, ZevoTransRetrieve(b, &move, &score, c.alpha, c.beta, 5, 2));
        EXPECT_EQ(stored_move, move);
        EXPECT_EQ(c.score, score);
    }
}

TEST_F(TransTest, ShallowEntryHandsBackItsMoveOnly) {
    charboard_typ b = Position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // The entry is stored at depth 3 and probed for depth 4, so it is too shallow to settle. Its
    // move is still handed back, and the score is left at 7.
    ZevoTransStore(b, 0x0000170c, 500, TRANS_LOWER, 3, 0);
    unsigned int move = 0;
    int score = 7;
    EXPECT_EQ(0, ZevoTransRetrieve(b, &move, &score, -10, 10, 4, 0));
    EXPECT_EQ(0x0000170cu, move);
    EXPECT_EQ(7, score);

    charboard_typ other = Position("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
    move = 99;
    EXPECT_EQ(0, ZevoTransRetrieve(other, &move, &score, -10, 10, 1, 0));
    EXPECT_EQ(99u, move);
}

TEST_F(TransTest, StoreWithoutMoveKeepsTheMoveOfTheSamePosition) {
    charboard_typ b = Position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ZevoTransStore(b, 0x0000170c, 20, TRANS_EXACT, 6, 0);
    // A store with move 0 replaces the score, bound and depth of the same position but keeps the
    // earlier move. The upper bound -15 then settles against alpha -10.
    ZevoTransStore(b, 0, -15, TRANS_UPPER, 2, 0);
    unsigned int move = 0;
    int score = 0;
    EXPECT_EQ(1, ZevoTransRetrieve(b, &move, &score, -10, 10, 2, 0));
    EXPECT_EQ(0x0000170cu, move);
    EXPECT_EQ(-15, score);
}

// Fills the bucket of b's key with four foreign entries and reports the slot a store takes.
int ReplacedSlot(charboard_typ& b, const int (&depths)[4], const int (&ages)[4]) {
    // tt_mask is the entry count minus 4, so masking clears the low two bits and lands on the
    // first entry of a bucket.
    const uint64_t key = ZevoComputeHashKey(b);
    ZevoTransEntry* bucket = tt + (key & static_cast<uint64_t>(tt_mask));
    for (int i = 0; i < 4; ++i) {
        // Keys key+1..key+4 never equal key. The flag byte packs the bound in its low two bits and
        // the age above them.
        bucket[i] = ZevoTransEntry{key + 1 + static_cast<uint64_t>(i), 1u + static_cast<uint32_t>(i), 0,
                                   static_cast<uint8_t>(TRANS_EXACT | (ages[i] << 2)),
                                   static_cast<uint8_t>(depths[i])};
    }
    ZevoTransStore(b, 0, 0, TRANS_EXACT, 1, 0);
    int slot = -1;
    for (int i = 0; i < 4; ++i)
        if (bucket[i].key == key) {
            EXPECT_EQ(-1, slot);
            slot = i;
            EXPECT_EQ(0u, bucket[i].move);
        }
    return slot;
}

TEST_F(TransTest, ReplacementPrefersOlderThenShallowerThenLowerSlot) {
    charboard_typ b = Position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // Two increments make the date 2, so ages 1 and 0 are one and two searches old.
    ZevoIncreaseAge();
    ZevoIncreaseAge();
    ASSERT_EQ(2, tt_date);
    // All entries are current here, and the shallowest depth 3 is at slots 1 and 2, so the lower
    // slot wins. With equal depths slot 0 wins, and an older slot 3 is taken despite its depth 9.
    EXPECT_EQ(1, ReplacedSlot(b, {5, 3, 3, 7}, {2, 2, 2, 2}));
    EXPECT_EQ(0, ReplacedSlot(b, {4, 4, 4, 4}, {2, 2, 2, 2}));
    EXPECT_EQ(3, ReplacedSlot(b, {1, 1, 1, 9}, {2, 2, 2, 1}));
    // Age 1 is one search old; age 0 is two.
    EXPECT_EQ(2, ReplacedSlot(b, {1, 9, 9, 9}, {2, 1, 0, 1}));
}

TEST_F(TransTest, TableSizesArePowersOfTwoInMegabytes) {
    struct Case {
        int megabytes, entries;
    } cases[] = {{0, 65536}, {1, 65536}, {2, 131072}, {3, 131072}, {16, 1048576}, {100, 4194304}};
    // Entry counts are the largest power of two that fits the request at 16 bytes an entry, with a
    // floor of 65536. So 3 MB gives 131072 entries (2 MB) and 100 MB gives 4194304 (64 MB).
    for (const Case& c : cases) {
        ZevoAllocTrans(c.megabytes);
        EXPECT_EQ(c.entries, tt_size) << c.megabytes << " MB";
        EXPECT_EQ(c.entries - 4, tt_mask);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(tt) % 64) << "buckets must sit on cache lines";
    }
}

TEST_F(TransTest, AllocationFallsBackToSmallerTables) {
    // Capped at 4 MB, the 16 MB request steps down to 262144 entries, and that table still stores
    // and returns moves.
    ZevoSetTransLimit(4u << 20);
    ZevoAllocTrans(16);
    EXPECT_EQ(262144, tt_size);
    charboard_typ b = Position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ZevoTransStore(b, 0x0000170c, 20, TRANS_EXACT, 6, 0);
    unsigned int move = 0;
    int score = 0;
    ZevoTransRetrieve(b, &move, &score, -10, 10, 1, 0);
    EXPECT_EQ(0x0000170cu, move);
}

TEST_F(TransTest, AllocationFailureEndsTheProcessWithAMessage) {
    // A 512 KB cap is below the smallest table, so no size fits. The threadsafe style re-runs the
    // test binary for the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ZevoSetTransLimit(512u << 10);
            ZevoAllocTrans(16);
        },
        testing::ExitedWithCode(1), "Error: cannot allocate hash table");
}
}  // namespace
