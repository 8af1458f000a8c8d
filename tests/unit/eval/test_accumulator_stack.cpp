// The network's accumulators as the search keeps them: incremental updates along random lines of
// play equal a full refresh, and a position and its colour-flipped mirror score alike.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "eval/nnue/accumulator_stack.h"
#include "eval/nnue/embedded.h"
#include "test_support.h"

namespace {
const nnue::Network& Net() {
    static const auto net = [] {
        auto n = std::make_unique<nnue::Network>();
        std::string error;
        EXPECT_TRUE(nnue::ReadEmbeddedNetwork(*n, error)) << error;
        return n;
    }();
    return *net;
}

// The values a network of the given hidden size uses; the rest of the room is never read.
bool SameAccumulator(const nnue::Accumulator& a, const nnue::Accumulator& b, int hidden = nnue::kHidden) {
    for (int side = 0; side < 2; ++side)
        if (std::memcmp(a.values[side], b.values[side], std::size_t(hidden) * sizeof(std::int16_t)) != 0) return false;
    return true;
}

// Castling both ways, en passant, promotions with and without capture are all within reach.
const char* const kRoots[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
};

TEST(AccumulatorStackTest, IncrementalEqualsRefreshAlongRandomLines) {
    std::mt19937 rng(7);
    auto stack = std::make_unique<nnue::AccumulatorStack>();
    nnue::Accumulator fresh;
    int castles = 0, eps = 0, promotions = 0, nulls = 0;
    for (const char* fen : kRoots) {
        for (int line = 0; line < 40; ++line) {
            Position b = FromFen(fen);
            stack->reset(Net(), b);
            bool null_last[nnue::AccumulatorStack::kDepth] = {};
            int depth = 0;
            for (int step = 0; step < 60; ++step) {
                unsigned moves[MAX_MOVES];
                const int n = LegalMoves(b, moves);
                const unsigned pick = rng() % 10;
                if (depth > 0 && (n == 0 || pick == 0)) {
                    // Take a move back, so later lines run over accumulators already computed.
                    if (null_last[depth]) stack->undo_null(b);
                    else stack->undo(b);
                    --depth;
                } else if (n == 0) {
                    break;
                } else if (pick == 1 && !b.in_check(b.turn)) {
                    stack->play_null(b);
                    null_last[++depth] = true;
                    ++nulls;
                } else {
                    const unsigned m = moves[rng() % static_cast<unsigned>(n)];
                    castles += IsCastleMove(m);
                    eps += IsEpMove(m) && !IsCastleMove(m);
                    promotions += IsPromoteMove(m);
                    stack->play(b, m);
                    null_last[++depth] = false;
                }
                if (depth >= nnue::AccumulatorStack::kDepth - 2) break;
                // Evaluate only now and then: lazy updates must catch up over several plies.
                if (rng() % 3 == 0) {
                    nnue::RefreshFromPosition(Net(), b, fresh);
                    ASSERT_TRUE(SameAccumulator(stack->current(), fresh)) << fen << " after " << b.fen();
                    EXPECT_EQ(nnue::Evaluate(Net(), fresh, b.turn, std::popcount(b.occupied_bb)), stack->evaluate(b));
                }
            }
        }
    }
    EXPECT_GT(castles, 20);
    EXPECT_GT(eps, 3);
    EXPECT_GT(promotions, 20);
    EXPECT_GT(nulls, 50);
}

// With output buckets the piece count picks the output layer: along lines of captures that take
// it across bucket boundaries, the stack's evaluation equals a full one at every ply.
TEST(AccumulatorStackTest, BucketedWideNetworkAcrossCaptures) {
    constexpr int kBuckets = 8;
    const auto network = RandomNetwork(5, nnue::kWideHidden, kBuckets);
    std::mt19937 rng(3);
    auto stack = std::make_unique<nnue::AccumulatorStack>();
    nnue::Accumulator fresh;
    std::set<int> seen;
    int crossings = 0, bucketMatters = 0;
    for (const char* fen : kRoots) {
        for (int line = 0; line < 20; ++line) {
            Position b = FromFen(fen);
            stack->reset(*network, b);
            for (int step = 0; step < 40; ++step) {
                unsigned moves[MAX_MOVES], captures[MAX_MOVES];
                const int n = LegalMoves(b, moves);
                if (n == 0) break;
                int c = 0;
                for (int i = 0; i < n; ++i)
                    if (MoveToPiece(moves[i]) != 0) captures[c++] = moves[i];
                // Mostly captures, so the piece count falls through several buckets.
                const unsigned m = c > 0 && rng() % 3 != 0 ? captures[rng() % static_cast<unsigned>(c)]
                                                            : moves[rng() % static_cast<unsigned>(n)];
                const int before = nnue::OutputBucket(std::popcount(b.occupied_bb), kBuckets);
                stack->play(b, m);
                const int pieces = std::popcount(b.occupied_bb);
                const int bucket = nnue::OutputBucket(pieces, kBuckets);
                crossings += bucket != before;
                seen.insert(bucket);
                nnue::RefreshFromPosition(*network, b, fresh);
                ASSERT_TRUE(SameAccumulator(stack->current(), fresh, nnue::kWideHidden)) << b.fen();
                const int full = nnue::Evaluate(*network, fresh, b.turn, pieces);
                ASSERT_EQ(stack->evaluate(b), full) << fen << " after " << b.fen();
                EXPECT_EQ(nnue::EvaluateScalar(*network, fresh, b.turn, pieces), full);
                bucketMatters += nnue::Evaluate(*network, fresh, b.turn, pieces + 4) != full;
            }
        }
    }
    EXPECT_GT(crossings, 20);
    EXPECT_GE(seen.size(), 4u);
    EXPECT_GT(bucketMatters, 100);
}

// The FEN of the position with the board turned upside down and the colours swapped.
std::string Mirror(const Position& b) {
    const std::string fen = b.fen();
    std::string placement = fen.substr(0, fen.find(' '));
    std::string ranks[8];
    int r = 0;
    for (char c : placement) {
        if (c == '/') ++r;
        else ranks[r] += static_cast<char>(std::isalpha(static_cast<unsigned char>(c)) ? (std::isupper(c) ? std::tolower(c) : std::toupper(c)) : c);
    }
    std::string out;
    for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
    return out + (b.turn == WHITECOLOR ? " b - - 0 1" : " w - - 0 1");
}

TEST(AccumulatorStackTest, MirroredPositionsScoreAlikeFromTheSideToMove) {
    std::mt19937 rng(11);
    auto stack = std::make_unique<nnue::AccumulatorStack>();
    for (const PerftCase& c : LoadPerftSuite()) {
        Position b = FromFen(c.fen);
        for (int step = 0; step < 12; ++step) {
            unsigned moves[MAX_MOVES];
            const int n = LegalMoves(b, moves);
            if (n == 0) break;
            PlayUciMove(b, UciMoveString(moves[rng() % static_cast<unsigned>(n)]));
            Position mirror = FromFen(Mirror(b));
            stack->reset(Net(), b);
            const int score = stack->evaluate(b);
            stack->reset(Net(), mirror);
            EXPECT_EQ(score, stack->evaluate(mirror)) << b.fen() << " vs " << mirror.fen();
        }
    }
}
}  // namespace
