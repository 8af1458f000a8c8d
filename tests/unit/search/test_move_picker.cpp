// The default mode's move picker: every move once, in its bands, whatever hints it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/exchange.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "search/move_picker.h"
#include "test_support.h"

namespace {
std::vector<unsigned> Generated(const Position& b) {
    MoveList list;
    GenerateMoves(b.turn, b, list);
    std::vector<unsigned> out;
    for (int i = 0; i < list.count; ++i) out.push_back(list.entries[i].move);
    return out;
}

unsigned Find(const Position& b, const std::string& text) {
    for (unsigned m : Generated(b))
        if (UciMoveString(m) == text) return m;
    return 0;
}

std::vector<unsigned> PickAll(MovePicker& picker, std::vector<bool>* bad = nullptr) {
    std::vector<unsigned> out;
    while (const unsigned m = picker.next()) {
        out.push_back(m);
        if (bad) bad->push_back(picker.last_was_bad());
        if (out.size() > MAX_MOVES) break;
    }
    return out;
}

std::vector<std::string> Texts(const std::vector<unsigned>& moves) {
    std::vector<std::string> out;
    for (unsigned m : moves) out.push_back(UciMoveString(m));
    return out;
}

// White: king h1, bishop b3, pawn d4. Black: king e8, queen e5, pawns c6 and d5.
// dxe5 wins the queen; Bxd5 loses the bishop for a pawn.
const char* const kBands = "4k3/8/2p5/3pq3/3P4/1B6/8/7K w - - 0 1";

TEST(MovePickerTest, BandsComeInOrder) {
    Position b = FromFen(kBands);
    auto tables = std::make_unique<OrderingTables>();
    const unsigned bd1 = Find(b, "b3d1");
    tables->history[WHITECOLOR][MoveFromSq(bd1)][MoveToSq(bd1)] = 500;  // the best history
    MovePicker picker(b, *tables, Find(b, "h1g2"), Find(b, "b3c4"), Find(b, "b3a4"), Find(b, "h1h2"));
    std::vector<bool> bad;
    const std::vector<std::string> got = Texts(PickAll(picker, &bad));
    // Table move, good capture, killers, counter move, quiet moves by history, then the losing capture.
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 6),
              std::vector<std::string>({"h1g2", "d4e5", "b3c4", "b3a4", "h1h2", "b3d1"}));
    EXPECT_EQ(got.back(), "b3d5");
    EXPECT_TRUE(bad.back());
    EXPECT_EQ(std::count(bad.begin(), bad.end(), true), 1);
}

TEST(MovePickerTest, EveryMoveOnceWhateverTheHints) {
    auto tables = std::make_unique<OrderingTables>();
    // A move of another position may come from a killer slot or a colliding table entry.
    const unsigned foreign = EncodeMove(1, 18, wKnight, 0, 0, 0, 0);
    for (const PerftCase& c : LoadPerftSuite()) {
        Position b = FromFen(c.fen);
        std::vector<unsigned> gen = Generated(b);
        std::sort(gen.begin(), gen.end());
        const unsigned some = gen.empty() ? 0 : gen[gen.size() / 2];
        for (const unsigned hint : {0u, foreign, some}) {
            MovePicker picker(b, *tables, hint, foreign, some, foreign);
            std::vector<unsigned> picked = PickAll(picker);
            if (hint == some && hint) {
                ASSERT_FALSE(picked.empty());
                EXPECT_EQ(hint, picked.front()) << c.fen;
            }
            std::sort(picked.begin(), picked.end());
            EXPECT_EQ(gen, picked) << c.fen << " hint " << UciMoveString(hint);
        }
    }
}

TEST(MovePickerTest, QuiescenceTakesWinningCapturesAndQueenPromotionsOnly) {
    auto tables = std::make_unique<OrderingTables>();
    const struct {
        const char* fen;
        std::vector<std::string> expected;
    } cases[] = {
        {kBands, {"d4e5"}},                                         // Bxd5 loses the bishop
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8q"}},            // no under-promotions
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7b8q"}},          // the rook takes a queen on a8
    };
    for (const auto& c : cases) {
        Position b = FromFen(c.fen);
        MovePicker picker(b, *tables, 0, false);
        EXPECT_EQ(c.expected, Texts(PickAll(picker))) << c.fen;
    }
    // In check every evasion comes, quiet ones included.
    Position check = FromFen("4k3/8/8/8/8/8/3q4/4K3 w - - 0 1");
    MovePicker evasions(check, *tables, 0, true);
    std::vector<unsigned> picked = PickAll(evasions);
    std::vector<unsigned> gen = Generated(check);
    std::sort(picked.begin(), picked.end());
    std::sort(gen.begin(), gen.end());
    EXPECT_EQ(gen, picked);
}
}  // namespace
