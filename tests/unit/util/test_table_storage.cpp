/*
 * Checks that TableStorage rounds a megabyte request down to a power-of-two, cache-line-aligned
 * table of at least 1 MB, and shrinks or fails under a byte limit.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "util/table_storage.h"

TEST(TableStorageTest, SizesArePowersOfTwoInMegabytes) {
    struct Case {
        int megabytes, entries;
    } cases[] = {{0, 65536}, {1, 65536}, {2, 131072}, {3, 131072}, {16, 1048576}, {100, 4194304}};
    TableStorage storage;
    for (const Case& c : cases) {
        ASSERT_TRUE(storage.resize(c.megabytes));
        EXPECT_EQ(c.entries, storage.entries()) << c.megabytes << " MB";
        EXPECT_EQ(c.entries - 4, storage.bucket_mask());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(storage.data()) % 64) << "buckets must sit on cache lines";
    }
}

TEST(TableStorageTest, FallsBackToSmallerTablesAndStartsCleared) {
    TableStorage storage;
    storage.set_limit(4u << 20);
    ASSERT_TRUE(storage.resize(16));
    // A 4 MB limit holds 262144 such entries, so the 16 MB request falls back to that.
    EXPECT_EQ(262144, storage.entries());
    const auto* bytes = static_cast<const unsigned char*>(storage.data());
    // Sampling every 4099th byte checks zeroing without scanning everything.
    for (std::size_t i = 0; i < storage.bytes(); i += 4099) ASSERT_EQ(0, bytes[i]) << i;
    // Any size asked, however large, gets the largest table memory allows.
    ASSERT_TRUE(storage.resize(2147483647));
    EXPECT_EQ(262144, storage.entries());
    // Below the smallest table nothing can be had.
    storage.set_limit(512u << 10);
    EXPECT_FALSE(storage.resize(16));
    EXPECT_EQ(nullptr, storage.data());
    EXPECT_EQ(0, storage.entries());
}
