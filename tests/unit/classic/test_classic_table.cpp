/*
 * Tests reach the table and its key arrays through a fixture that forwards to the harness's search
 * object. They check that the keys come in order from one linear congruential sequence, how a key
 * combines pieces, castling rights, en passant file and side to move, when a retrieve settles a
 * node, and that a store keeps a move. ReplacedSlot writes foreign entries straight into the
 * harness storage to find which of a bucket's four slots a store takes.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "board/position.h"
#include "classic/trans.h"
#include "classic_support.h"

namespace {
class TransTest : public ::testing::Test {
protected:
    void SetUp() override { ZevoClearTrans(); }

    // The 2.6 table's calls under their own names.
    void ZevoClearTrans() { h.search->ZevoClearTrans(); }
    void ZevoIncreaseAge() { h.search->ZevoIncreaseAge(); }
    void ZevoTransStore(Position& b, unsigned move, int score, int bound, int depth, int ply) {
        h.search->ZevoTransStore(b, move, score, bound, depth, ply);
    }
    int ZevoTransRetrieve(Position& b, unsigned* move, int* score, int alpha, int beta, int depth, int ply) {
        return h.search->ZevoTransRetrieve(b, move, score, alpha, beta, depth, ply);
    }
    // Fills the bucket of b's key with four foreign entries and reports the slot a store takes.
    int ReplacedSlot(Position& b, const int (&depths)[4], const int (&ages)[4]);

    ClassicHarness h;
};

TEST_F(TransTest, KeysAreDrawnInOrderFromOneSequence) {
    uint64_t next = 1;
    // Each draw replaces next, so element i of expected is the sequence's (i+1)-th value from seed
    // 1.
    auto draw = [&next] { return next = next * 1103515245ULL + 12345ULL; };
    // 792 values: 12 piece rows of 64 squares (768), 16 castling keys, then 8 en passant files.
    uint64_t expected[792];
    for (uint64_t& v : expected) v = draw();
    // Piece row p and square s use index p * 64 + s; castling keys start at 768 and file keys at
    // 784.
    EXPECT_EQ(expected[0], zob_piece[0][0]);
    EXPECT_EQ(expected[64 + 5], zob_piece[1][5]);
    EXPECT_EQ(expected[11 * 64 + 63], zob_piece[11][63]);
    EXPECT_EQ(expected[768], zob_castle[0]);
    EXPECT_EQ(expected[783], zob_castle[15]);
    EXPECT_EQ(expected[784], zob_ep[0]);
    EXPECT_EQ(expected[791], zob_ep[7]);
}

TEST_F(TransTest, KeySumsPiecesRightsAndEnPassantFile) {
    Position b = FromFen("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    // White rook on a1 uses row 6, white king row 10, black king row 11.
    EXPECT_EQ(zob_piece[6][0] ^ zob_piece[10][4] ^ zob_piece[11][60] ^ zob_castle[2], ZevoComputeHashKey(b));

    Position black = FromFen("4k3/8/8/8/8/8/8/R3K3 b Q - 0 1");
    // Black to move complements every bit of White's key.
    EXPECT_EQ(~ZevoComputeHashKey(b), ZevoComputeHashKey(black));

    Position ep = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const uint64_t with_d6 = ZevoComputeHashKey(ep);
    ep.ep_square = 19;  // d3: same file, other rank
    EXPECT_EQ(with_d6, ZevoComputeHashKey(ep));
    ep.ep_square = NO_ENPASS;
    // Only the file counts, and d is file 3; with no en passant square that key is absent.
    EXPECT_EQ(with_d6 ^ zob_ep[3], ZevoComputeHashKey(ep));
}

TEST_F(TransTest, RetrieveSettlesOnlyBoundsOutsideTheWindow) {
    Position b = FromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const unsigned int stored_move = 0x0000170c;
    struct Case {
        int bound, score, alpha, beta;
        int settles;
    } cases[] = {
        {TRANS_UPPER, -50, -40, 40, 1}, {TRANS_UPPER, -30, -40, 40, 0}, {TRANS_LOWER, 60, -40, 40, 1},
        {TRANS_LOWER, 30, -40, 40, 0},  {TRANS_EXACT, 10, -40, 40, 0},  {TRANS_EXACT, 40, -40, 40, 1},
        {TRANS_EXACT, -40, -40, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " score " << c.score);
        ZevoClearTrans();
        ZevoTransStore(b, stored_move, c.score, c.bound, 5, 2);
        unsigned int move = 0;
        int score = 12345;
        EXPECT_EQ(c.settles, ZevoTransRetrieve(b, &move, &score, c.alpha, c.beta, 5, 2));
        // Move and score are written back whether or not the entry settles the node.
        EXPECT_EQ(stored_move, move);
        EXPECT_EQ(c.score, score);
    }
}

TEST_F(TransTest, ShallowEntryHandsBackItsMoveOnly) {
    Position b = FromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ZevoTransStore(b, 0x0000170c, 500, TRANS_LOWER, 3, 0);
    unsigned int move = 0;
    int score = 7;
    // Stored at depth 3 and asked for depth 4, the entry hands back its move but leaves score at
    // 7.
    EXPECT_EQ(0, ZevoTransRetrieve(b, &move, &score, -10, 10, 4, 0));
    EXPECT_EQ(0x0000170cu, move);
    EXPECT_EQ(7, score);

    Position other = FromFen("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
    move = 99;
    // A different position finds no entry and leaves move as it was.
    EXPECT_EQ(0, ZevoTransRetrieve(other, &move, &score, -10, 10, 1, 0));
    EXPECT_EQ(99u, move);
}

TEST_F(TransTest, StoreWithoutMoveKeepsTheMoveOfTheSamePosition) {
    Position b = FromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ZevoTransStore(b, 0x0000170c, 20, TRANS_EXACT, 6, 0);
    ZevoTransStore(b, 0, -15, TRANS_UPPER, 2, 0);
    unsigned int move = 0;
    int score = 0;
    // The second store replaced bound, depth and score, and -15 at or below alpha -10 settles as
    // an upper bound.
    EXPECT_EQ(1, ZevoTransRetrieve(b, &move, &score, -10, 10, 2, 0));
    EXPECT_EQ(0x0000170cu, move);
    EXPECT_EQ(-15, score);
}

int TransTest::ReplacedSlot(Position& b, const int (&depths)[4], const int (&ages)[4]) {
    const uint64_t key = ZevoComputeHashKey(b);
    // The bucket starts at the key masked by bucket_mask, counted in entries.
    ZevoTransEntry* bucket =
        static_cast<ZevoTransEntry*>(h.storage.data()) + (key & static_cast<uint64_t>(h.storage.bucket_mask()));
    for (int i = 0; i < 4; ++i) {
        // Keys key+1 to key+4 never match b's key; flags pack the bound in the low two bits and
        // the age from bit 2.
        bucket[i] = ZevoTransEntry{key + 1 + static_cast<uint64_t>(i), 1u + static_cast<uint32_t>(i), 0,
                                   static_cast<uint8_t>(TRANS_EXACT | (ages[i] << 2)),
                                   static_cast<uint8_t>(depths[i])};
    }
    // Stores b with no move, so the slot it took is the one whose move becomes 0 while the foreign
    // moves are 1 to 4.
    ZevoTransStore(b, 0, 0, TRANS_EXACT, 1, 0);
    int slot = -1;
    for (int i = 0; i < 4; ++i)
        if (bucket[i].key == key) {
            // Exactly one slot may end up holding b's key.
            EXPECT_EQ(-1, slot);
            slot = i;
            EXPECT_EQ(0u, bucket[i].move);
        }
    return slot;
}

TEST_F(TransTest, ReplacementPrefersOlderThenShallowerThenLowerSlot) {
    Position b = FromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ZevoIncreaseAge();
    ZevoIncreaseAge();
    // Two increases after the clear leave the current age at 2.
    ASSERT_EQ(2, h.search->tt_date);
    // All entries current: the shallowest depth, 3, wins, and of the two the lower slot, 1.
    EXPECT_EQ(1, ReplacedSlot(b, {5, 3, 3, 7}, {2, 2, 2, 2}));
    EXPECT_EQ(0, ReplacedSlot(b, {4, 4, 4, 4}, {2, 2, 2, 2}));
    // Slot 3 is one search old, so it goes despite its depth of 9.
    EXPECT_EQ(3, ReplacedSlot(b, {1, 1, 1, 9}, {2, 2, 2, 1}));
    // Age 1 is one search old; age 0 is two.
    EXPECT_EQ(2, ReplacedSlot(b, {1, 9, 9, 9}, {2, 1, 0, 1}));
}
}  // namespace
