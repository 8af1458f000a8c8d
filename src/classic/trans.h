// Version 2.6's view of the transposition table: its entry layout and its own 64-bit keys.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"

struct ZevoTransEntry {
    uint64_t key;
    uint32_t move;
    int16_t score;
    // Bits 0-1: bound (1 upper, 2 lower, 3 exact); bits 2-7: low six bits of the age.
    uint8_t flags;
    uint8_t depth;
};
static_assert(sizeof(ZevoTransEntry) == 16, "four entries must fill one 64-byte bucket");

inline constexpr int TRANS_UPPER = 1;
inline constexpr int TRANS_LOWER = 2;
inline constexpr int TRANS_EXACT = 3;

namespace transdetail {
struct Keys {
    std::array<std::array<uint64_t, 64>, 12> piece{};
    std::array<uint64_t, 16> castling{};
    std::array<uint64_t, 8> ep{};
};
// The keys 2.6 drew at start-up from its linear congruential generator seeded with 1, in the
// same order, so they are the same numbers in every run.
constexpr Keys MakeKeys() {
    Keys k{};
    uint64_t next = 1;
    auto random64 = [&next] {
        next = next * 1103515245ULL + 12345ULL;
        return next;
    };
    for (auto& row : k.piece)
        for (uint64_t& v : row) v = random64();
    for (uint64_t& v : k.castling) v = random64();
    for (uint64_t& v : k.ep) v = random64();
    return k;
}
inline constexpr Keys kKeys = MakeKeys();
}  // namespace transdetail

inline constexpr const auto& zob_piece = transdetail::kKeys.piece;
inline constexpr const auto& zob_castle = transdetail::kKeys.castling;
inline constexpr const auto& zob_ep = transdetail::kKeys.ep;
// Black to move complements the whole key.
inline constexpr uint64_t SIDE_RANDOM = ~0ULL;

uint64_t ZevoComputeHashKey(const Position& board);
