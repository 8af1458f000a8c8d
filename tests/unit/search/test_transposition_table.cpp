// The default mode's table: what goes in comes out, mate scores move with the ply, older searches
// give way first, and a slot another position wrote never answers for this one.
#include <gtest/gtest.h>

#include <cstdint>

#include "search/score.h"
#include "search/transposition_table.h"
#include "util/table_storage.h"

namespace {
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.resize(1));
        table.new_search();
    }
    TableStorage storage;
    TranspositionTable table{storage};
};

TEST_F(TableTest, StoredEntriesComeBack) {
    const struct {
        int score, bound, depth, store_ply, probe_ply, expected;
    } cases[] = {
        {35, BOUND_EXACT, 7, 3, 3, 35},
        {-120, BOUND_UPPER, 0, 1, 5, -120},
        {MateIn(5), BOUND_LOWER, 9, 2, 4, MateIn(7)},   // a mate 3 plies from the node, seen from ply 4
        {MatedIn(6), BOUND_UPPER, 4, 3, 1, MatedIn(4)},
    };
    uint64_t key = 0x0123456789abcdefULL;
    for (const auto& c : cases) {
        key += 0x9e3779b97f4a7c15ULL;
        table.store(key, c.store_ply, 0x1234, c.score, c.bound, c.depth);
        TableHit hit;
        ASSERT_TRUE(table.probe(key, c.probe_ply, hit));
        EXPECT_EQ(0x1234u, hit.move);
        EXPECT_EQ(c.expected, hit.score);
        EXPECT_EQ(c.bound, hit.bound);
        EXPECT_EQ(c.depth, hit.depth);
        EXPECT_FALSE(table.probe(key ^ (1ULL << 40), c.probe_ply, hit)) << "same bucket, other key";
    }
}

TEST_F(TableTest, StoreWithoutMoveKeepsTheMoveAndDeepEntriesSurviveShallowBounds) {
    const uint64_t key = 42;
    table.store(key, 0, 0x777, 10, BOUND_EXACT, 12);
    table.store(key, 0, 0, 50, BOUND_LOWER, 3);  // shallow bound of this search: ignored
    TableHit hit;
    ASSERT_TRUE(table.probe(key, 0, hit));
    EXPECT_EQ(12, hit.depth);
    EXPECT_EQ(10, hit.score);
    table.store(key, 0, 0, -5, BOUND_EXACT, 2);  // an exact result replaces, keeping the move
    ASSERT_TRUE(table.probe(key, 0, hit));
    EXPECT_EQ(-5, hit.score);
    EXPECT_EQ(0x777u, hit.move);
}

TEST_F(TableTest, OlderSearchesGiveWayAndHashfullCountsThisSearch) {
    // Five keys of one bucket: the mask keeps the low bits, which are equal.
    const uint64_t mask = static_cast<uint64_t>(storage.bucket_mask());
    auto key = [&](int i) { return ((static_cast<uint64_t>(i + 1) << 40) & ~mask) | 4; };
    // Deeper than the others, but from an older search: a search's age counts as eight plies.
    table.store(key(0), 0, 1, 0, BOUND_EXACT, 10);
    table.new_search();
    for (int i = 1; i < 4; ++i) table.store(key(i), 0, 1, 0, BOUND_EXACT, 5);
    table.store(key(4), 0, 1, 0, BOUND_EXACT, 1);
    TableHit hit;
    EXPECT_FALSE(table.probe(key(0), 0, hit)) << "the old entry went first";
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(table.probe(key(i), 0, hit)) << i;

    EXPECT_EQ(0, [&] {
        TableStorage empty;
        TranspositionTable none(empty);
        return none.hashfull();
    }());
    storage.clear();
    table.new_search();
    EXPECT_EQ(0, table.hashfull());
    // Keys 0..999 fill the first 1000 slots' buckets in order of their low bits.
    for (uint64_t k = 0; k < 1000; k += 4) table.store(k, 0, 1, 0, BOUND_EXACT, 1);
    EXPECT_EQ(250, table.hashfull());
    table.new_search();
    EXPECT_EQ(0, table.hashfull());
}
}  // namespace
