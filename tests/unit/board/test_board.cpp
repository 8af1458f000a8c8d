/*
 * Checks the board layer against independent checks: perft counts from standard and Chess960
 * suites, and a make/unmake walk that compares changed squares, keys and every kept field. It also
 * covers FEN parsing and refusal, Chess960 castling texts, playability, magic sliding attacks
 * against a ray walk, line and bit-scan tables, generator order, move words and UCI parsing.
 * Engine tables are built before each test. Tree walks check HasFatalFailure after each helper
 * call, so a failing ASSERT deep in the walk stops the whole test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "board/attack_tables.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "tools/diagnostics.h"
#include "test_support.h"

namespace {
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureEngineTables(); }
};

// The kept key never toggles the side term: it carries the term of the side to move at set-up.
// Works on a copy, since the consistency check rewrites the key it checks.
U64 ExpectedKey(const Position& pos, int setup_turn) {
    static Position copy;
    copy.copy_from(pos);
    copy.check_consistency();
    // ComputeKey includes the term of the side now to move. XOR-ing out that term and XOR-ing in
    // the set-up side's term cancels when the two sides agree and swaps them otherwise, which
    // gives the key that make and unmake are expected to carry.
    return ComputeKey(copy) ^ ZobristPlayer[copy.turn] ^ ZobristPlayer[setup_turn];
}

// Visits every generated move down to depth and counts the legal ones in checked. For each move it
// predicts the changed squares and compares them with a board diff, checks the key of legal
// results and recurses. It then unmakes the move and compares the whole record with the snapshot.
void WalkMakeUnmake(Position& pos, int depth, int setup_turn, long& checked) {
    if (depth == 0) return;
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    // One snapshot per remaining depth, so recursion never overwrites a caller's snapshot; depth
    // must stay below 4.
    static Position before[4];
    for (int i = 0; i < list.count; ++i) {
        before[depth].copy_from(pos);
        const int us = pos.turn;
        const unsigned int m = list.entries[i].move;
        // Computed before the move is made, because it reads the position the move starts from.
        const MoveChanges changes = ChangedSquares(pos, m);
        DoMove(pos, m);
        // The changed squares are exactly the squares whose piece differs after the move.
        int differing = 0;
        for (int sq = 0; sq < 64; ++sq) differing += before[depth].board[sq] != pos.board[sq];
        ASSERT_EQ(changes.count, differing) << UciMoveString(m) << " from " << before[depth].fen();
        for (int k = 0; k < changes.count; ++k) {
            const SquareChange& c = changes.squares[k];
            ASSERT_EQ(c.before, before[depth].board[c.square]) << UciMoveString(m) << " from " << before[depth].fen();
            ASSERT_EQ(c.after, pos.board[c.square]) << UciMoveString(m) << " from " << before[depth].fen();
        }
        // Generated moves may leave the mover's king attacked. Those are not followed or counted,
        // but they are still unmade and compared below.
        if (!pos.in_check(us)) {
            ASSERT_EQ(pos.hash_key, ExpectedKey(pos, setup_turn)) << UciMoveString(m) << " from " << before[depth].fen();
            WalkMakeUnmake(pos, depth - 1, setup_turn, checked);
            // A fatal ASSERT returns only from its own frame, so each level checks for it and
            // stops.
            if (::testing::Test::HasFatalFailure()) return;
            ++checked;
        }
        UndoMove(pos);
        ExpectSameRecord(before[depth], pos, "after unmaking " + UciMoveString(m) + " in " + before[depth].fen());
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The null move restores its three fields too.
    before[depth].copy_from(pos);
    DoNullMove(pos);
    UndoNullMove(pos);
    ExpectSameRecord(before[depth], pos, "after a null move in " + pos.fen());
}

// Reference attacks found by walking each ray square by square: dirs 0..3 for files and ranks,
// 4..7 for diagonals. Each ray includes the first occupied square and stops there. Squares number
// r * 8 + f from a1 = 0.
U64 SlowRookAttack(int sq, U64 occ, bool diagonal) {
    const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    U64 b = 0;
    for (int d = diagonal ? 4 : 0; d < (diagonal ? 8 : 4); ++d) {
        int f = sq % 8 + dirs[d][0], r = sq / 8 + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            b |= 1ULL << (r * 8 + f);
            if (occ >> (r * 8 + f) & 1) break;
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return b;
}
}  // namespace

TEST_F(BoardTest, PerftSuiteMatchesPublishedCounts) {
    for (const PerftCase& c : LoadPerftSuite()) {
        static Position pos;
        pos.set_fen(c.fen);
        const std::string before = pos.fen();
        for (size_t d = 1; d <= c.counts.size(); ++d) {
#ifdef ZEM_SANITIZED
            if (c.counts[d - 1] > 2000000) break;  // the deepest counts run in the optimised build
#endif
            EXPECT_EQ(Perft(pos, static_cast<int>(d)), c.counts[d - 1]) << c.fen << " depth " << d;
        }
        // Perft must leave the position as it found it, with an empty undo stack.
        EXPECT_EQ(pos.fen(), before);
        EXPECT_EQ(pos.undo_count, 0);
    }
}

TEST_F(BoardTest, PerftChess960SuiteMatchesPublishedCounts) {
#ifdef ZEM_SANITIZED
    constexpr unsigned long long kLargestCount = 100000;
#else
    constexpr unsigned long long kLargestCount = 2000000;
#endif
    const std::vector<PerftCase> suite = LoadPerftSuite("perft960.epd");
    // A short or missing suite fails here rather than passing with no cases.
    ASSERT_EQ(suite.size(), 60u);
    for (const PerftCase& c : suite) {
        static Position pos;
        ASSERT_TRUE(pos.set_fen(c.fen, true)) << c.fen;
        // Depths stop at the first count above the cap, which is lower in sanitized builds.
        for (size_t d = 1; d <= c.counts.size() && c.counts[d - 1] <= kLargestCount; ++d)
            EXPECT_EQ(Perft(pos, static_cast<int>(d)), c.counts[d - 1]) << c.fen << " depth " << d;
    }
}

TEST_F(BoardTest, MakeUnmakeRestoresEveryFieldOverSuiteTrees) {
    long checked = 0;
    for (const PerftCase& c : LoadPerftSuite()) {
        static Position pos;
        pos.set_fen(c.fen);
        WalkMakeUnmake(pos, 3, pos.turn, checked);
        if (HasFatalFailure()) return;
    }
    // The standard suite yields more than 100000 legal nodes at depth 3, so a walk cut short would
    // fall below this.
    EXPECT_GT(checked, 100000);
    // Chess960 castles, where king and rook may land on each other's squares.
    for (const PerftCase& c : LoadPerftSuite("perft960.epd")) {
        static Position pos;
        pos.set_fen(c.fen, true);
        WalkMakeUnmake(pos, 2, pos.turn, checked);
        if (HasFatalFailure()) return;
    }
}

TEST_F(BoardTest, FenRoundTripAndSetUpEdgeCases) {
    static Position pos;
    for (const PerftCase& c : LoadPerftSuite()) {
        pos.set_fen(c.fen);
        // Keeps the suite line up to its last two space-separated fields and appends 0 1.
        std::string expected = c.fen.substr(0, c.fen.rfind(' ', c.fen.rfind(' ') - 1)) + " 0 1";
        EXPECT_EQ(pos.fen(), expected);
    }
    pos.set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(pos.piece_count[0], 32);
    EXPECT_EQ(pos.material[0], 5814);
    EXPECT_EQ(pos.material[1], 5814);
    EXPECT_EQ(pos.side_count[0], 16);
    // 15 sets all four right bits; the cases below show K = 1, Q = 2, k = 4 and q = 8.
    EXPECT_EQ(pos.castling, 15);
    // 255 stands for no en passant square.
    EXPECT_EQ(pos.ep_square, 255);
    EXPECT_EQ(pos.king_square[0], 4);
    EXPECT_EQ(pos.king_square[1], 60);

    // Set-up still succeeds without clock fields, with the halfmove clock at 0.
    ASSERT_TRUE(pos.set_fen("4k3/8/8/8/8/8/8/4K3 w - -"));
    EXPECT_EQ(pos.halfmove_clock, 0);
    EXPECT_EQ(pos.turn, WHITECOLOR);
    EXPECT_EQ(pos.castling, 0);
    EXPECT_EQ(pos.ep_square, 255);

    // Rights whose king or rook is not on its square are dropped; clocks may be missing.
    const struct {
        const char* fen;
        int castling;
    } rights[] = {{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15},
                  {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0},
                  {"r3k2r/8/8/8/8/8/8/R3K2R w qk - 0 1", 12},
                  {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", 15},
                  {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 15},
                  {"r3k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 1", 13},
                  {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", 12},
                  {"1r2k1r1/8/8/8/8/8/8/R3K2R w KQkq - 3", 3}};
    // Worked from the bits: moving the rook off a1 drops Q, 15 - 2 = 13. A king on d1 drops both
    // white rights, giving 12. Black rooks off a8 and h8 leave K | Q = 3. HAha reads the
    // corner-rook file letters as the usual four rights.
    for (auto& r : rights) {
        ASSERT_TRUE(pos.set_fen(r.fen)) << r.fen;
        EXPECT_EQ(pos.castling, r.castling) << r.fen;
    }
    // The last case gives only one clock field, and it is read as the halfmove clock.
    EXPECT_EQ(pos.halfmove_clock, 3);

    // En passant: kept only behind a pawn of the side that just moved; a well-formed other
    // square means none.
    pos.set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // e3 is 2 * 8 + 4 = 20, the square behind the pawn white just pushed.
    EXPECT_EQ(pos.ep_square, 20);
    // Each square is refused for its own reason: e4 holds the pawn, e6 is on the wrong rank, white
    // to move means white did not just move, and no pawn stands in front of d3.
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e4 0 1",
                            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e6 0 1",
                            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1",
                            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq d3 0 1"}) {
        ASSERT_TRUE(pos.set_fen(fen)) << fen;
        EXPECT_EQ(pos.ep_square, 255) << fen;
        EXPECT_NE(pos.fen().find(" - 0 1"), std::string::npos);
    }

    // The start position's key: its pieces and all four rights, nothing for side or en passant.
    pos.set_start();
    // ZobristKrex is indexed by the right bits. The loop also XORs ZobristSq[s][0] for empty
    // squares, so those terms are part of the expected key.
    U64 key = ZobristKrex[15];
    for (int s = 0; s < 64; ++s) key ^= ZobristSq[s][pos.board[s]];
    EXPECT_EQ(pos.hash_key, key);
}

// A FEN that describes no position is refused whole: the position stays as it was.
TEST_F(BoardTest, MalformedFenIsRefusedAndThePositionKept) {
    static Position pos;
    const char* const refused[] = {
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // unknown letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",  // nine ranks
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",             // seven ranks
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // nine squares on a rank
        "rnbqkbnr/ppp1ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // seven squares on a rank
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqKQ - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HKkq - 0 1",    // the king side twice
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z3 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 -7",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999999999999 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "",
    };
    // The kept position has rights and an en passant square, so a partial write to any field would
    // show in its FEN or key.
    const std::string kept = "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1";
    for (const char* fen : refused) {
        // Reset each time, since every failed call must leave exactly this position.
        ASSERT_TRUE(pos.set_fen(kept));
        const U64 key = pos.hash_key;
        std::string fault;
        EXPECT_FALSE(pos.set_fen(fen, false, &fault)) << fen;
        EXPECT_FALSE(fault.empty()) << fen;
        EXPECT_EQ(pos.fen(), kept) << fen;
        EXPECT_EQ(pos.hash_key, key) << fen;
        // Chess960 parsing refuses the same texts.
        EXPECT_FALSE(pos.set_fen(fen, true)) << fen;
        EXPECT_EQ(pos.fen(), kept) << fen;
    }
}

// Chess960: both FEN forms, castles written as the king taking its own rook, and the rights,
// key and board that follow.
TEST_F(BoardTest, Chess960CastlingTexts) {
    static Position pos;
    const struct {
        const char* fen;
        const char* text;
        const char* after;  // the position after the castle, or nullptr when refused
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", "e1g1", "r3k2r/8/8/8/8/8/8/1R3RK1 b kq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/1R2K1R1 w GBkq - 0 1", "e1b1", "r3k2r/8/8/8/8/8/8/2KR2R1 b kq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/1R2K1R1 w GBkq - 0 1", "e1c1", nullptr},  // the standard text is no castle
        {"r3k2r/8/8/8/8/8/8/1R2K1R1 w GBkq - 0 1", "e1g1", "r3k2r/8/8/8/8/8/8/1R3RK1 b kq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b HAha - 0 1", "e8a8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", nullptr},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "e1g1", nullptr},  // the g8 rook attacks g1
        // King next to its rook: they swap squares; the king stays when it starts on its target.
        {"4k3/8/8/8/8/8/8/RK4R1 w GA - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR2R1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1h1", "4k3/8/8/8/8/8/8/R4RK1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/2R1K1R1 w GC - 0 1", "e1c1", "4k3/8/8/8/8/8/8/2KR2R1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/2R1K1R1 w GC - 0 1", "e1g1", "4k3/8/8/8/8/8/8/2R2RK1 b - - 0 1"},
        // Refused: a man between, an attacked path, a right not held, check, a rook shielding the target.
        {"4k3/8/8/8/8/8/8/RN2K2R w HA - 0 1", "e1a1", nullptr},
        {"4k3/8/8/8/8/8/8/R3KB1R w HA - 0 1", "e1h1", nullptr},
        {"4k3/8/8/8/8/8/8/R1r1K2R w HA - 0 1", "e1a1", nullptr},
        {"4k3/8/8/8/8/8/8/R3K2R w A - 0 1", "e1h1", nullptr},
        {"4k3/8/8/8/8/8/4r3/R3K2R w HA - 0 1", "e1h1", nullptr},
        {"4k3/8/8/8/8/8/8/rR3K2 w B - 0 1", "f1b1", nullptr},  // the moved rook uncovers c1
        {"4k3/8/5r2/8/8/8/8/R3K2R w HA - 0 1", "e1h1", nullptr},
        {"4k3/8/5r2/8/8/8/8/R3K2R w HA - 0 1", "e1a1", "4k3/8/5r2/8/8/8/8/2KR3R b - - 0 1"},
    };
    // With KQkq on this board, the rights resolve to the outermost rooks b1 and g1, so e1g1 brings
    // the g1 rook to f1.
    for (const auto& c : cases) {
        ASSERT_TRUE(pos.set_fen(c.fen, true)) << c.fen;
        const bool played = PlayUciMove(pos, c.text);
        EXPECT_EQ(played, c.after != nullptr) << c.fen << " " << c.text;
        if (!played) continue;
        EXPECT_EQ(pos.fen(), c.after) << c.fen << " " << c.text;
        // The played move prints back in the same form as the text given.
        EXPECT_EQ(UciMoveString(pos.undo_stack[0].move), c.text);
        // The move flipped the side to move, so pos.turn ^ 1 is the side at set-up.
        EXPECT_EQ(pos.hash_key, ExpectedKey(pos, pos.turn ^ 1)) << c.fen << " " << c.text;
    }

    // The same board with the right on another rook is another position.
    Position a, b;
    ASSERT_TRUE(a.set_fen("4k3/8/8/8/8/8/8/RR2K3 w A - 0 1", true));
    ASSERT_TRUE(b.set_fen("4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", true));
    // The board is identical, but rights on different rooks select different key terms.
    EXPECT_NE(a.hash_key, b.hash_key);
    // A right on the outermost rook is written as Q; a right on an inner rook keeps its file
    // letter.
    EXPECT_EQ(a.fen(), "4k3/8/8/8/8/8/8/RR2K3 w Q - 0 1");
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/RR2K3 w B - 0 1");
    // Without Chess960 a file letter counts only for a corner rook with the king on e1.
    ASSERT_TRUE(a.set_fen("4k3/8/8/8/8/8/8/RR2K3 w AB - 0 1"));
    EXPECT_EQ(a.castling, WQCASTLE_FLAG);
    // In standard mode, e1c1 then parses as the ordinary queen-side castle.
    EXPECT_EQ(ParseUciMove("e1c1", a), WQCASTLE_MOVE);
}

TEST_F(BoardTest, PlayablePositionsAreRecognised) {
    static Position pos;
    const struct {
        const char* fen;
        bool playable;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", false},              // no black king
        {"4k3/8/8/8/8/8/8/2K1K3 w - - 0 1", false},          // two white kings
        {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", false},          // side not to move in check
        {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", true},           // side to move in check is fine
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", false},           // pawn on the last rank
        {"QQQQkQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/8/4K3 w - - 0 1", false},  // more men than a side can have
    };
    for (auto& c : cases) {
        pos.set_fen(c.fen);
        EXPECT_EQ(PositionIsPlayable(pos), c.playable) << c.fen;
    }
}

TEST_F(BoardTest, MagicLookupAgreesWithRayWalkOnRandomOccupancies) {
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        // AND-ing two draws leaves about a quarter of the bits set, giving sparse boards with long
        // rays.
        const U64 occ = rng() & rng();
        const int sq = static_cast<int>(rng() % 64);
        ASSERT_EQ(RookAttackTo(occ, sq), SlowRookAttack(sq, occ, false)) << sq;
        ASSERT_EQ(BishopAttackTo(occ, sq), SlowRookAttack(sq, occ, true)) << sq;
        ASSERT_EQ(QueenAttackTo(occ, sq), SlowRookAttack(sq, occ, false) | SlowRookAttack(sq, occ, true));
    }
    // On an empty board the lookup equals the unblocked attack table.
    EXPECT_EQ(RookAttackTo(0, 0), RookAttackBit[0]);
    // A rook on a1 with blockers on a4 (24) and d1 (3): the attacks run up to and include each
    // blocker.
    EXPECT_EQ(RookAttackTo(BIT64[24] | BIT64[3], 0), BIT64[8] | BIT64[16] | BIT64[24] | BIT64[1] | BIT64[2] | BIT64[3]);
    // The masks leave out edge squares: 12 relevant bits for a rook on a1, 9 for a bishop on e4
    // (28).
    EXPECT_EQ(PopCount(RookMagicMask[0]), 12);
    EXPECT_EQ(PopCount(BishopMagicMask[28]), 9);
}

TEST_F(BoardTest, LineAndScanTables) {
    // MiddlePosStatus holds the squares strictly between two aligned squares: f1 and g1 between e1
    // and h1, e3 between e2 and e4. An unaligned pair such as a1 and b3 gives 0.
    EXPECT_EQ(MiddlePosStatus[4][7], BIT64[5] | BIT64[6]);
    EXPECT_EQ(MiddlePosStatus[12][28], BIT64[20]);
    EXPECT_EQ(MiddlePosStatus[0][17], 0u);
    // SameLineBits is all ones for an unaligned pair, and MiddlePosStatus is all ones for a square
    // paired with itself.
    EXPECT_EQ(SameLineBits[0][17], ~0ULL);
    EXPECT_EQ(MiddlePosStatus[9][9], ~0ULL);
    // The values checked are the 1-based position of the highest set bit, or 0 for none; for
    // example, 0x00f0 gives 8.
    EXPECT_EQ(RIGHTMOST_BIT16[0], 0);
    EXPECT_EQ(RIGHTMOST_BIT16[1], 1);
    EXPECT_EQ(RIGHTMOST_BIT16[0x8000], 16);
    EXPECT_EQ(RIGHTMOST_BIT16[0x00f0], 8);
    // For e4 (28) it returns d3 and f3, the squares from which a white pawn attacks e4.
    EXPECT_EQ(PieceAttackTo(0, wPawn, 28), BIT64[19] | BIT64[21]);
    // The a1-h8 diagonal gives 1 one way and 0 the other, and the unaligned a1-b3 pair gives -1.
    EXPECT_EQ(XRayDirectArr[0][63], 1);
    EXPECT_EQ(XRayDirectArr[63][0], 0);
    EXPECT_EQ(XRayDirectArr[0][17], -1);
    // For every square, multiplying its single bit by the constant and keeping the top six bits
    // must index back to that square.
    for (int s = 0; s < 64; ++s) EXPECT_EQ(bitscan_tb64[((BIT64[s]) * 0x03f79d71b4cb0a89ULL) >> 58], s);
}

TEST_F(BoardTest, GeneratorOrder) {
    static Position pos;
    MoveList list;
    pos.set_start();
    GenerateMoves(WHITECOLOR, pos, list);
    // Pawn pushes come first, starting on the h-file with the single step before the double.
    // Knight moves end the list, g1 before b1.
    ASSERT_EQ(list.count, 20);
    const char* first[] = {"h2h3", "h2h4", "g2g3", "g2g4"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(UciMoveString(list.entries[i].move), first[i]);
    EXPECT_EQ(UciMoveString(list.entries[16].move), "g1h3");
    EXPECT_EQ(UciMoveString(list.entries[17].move), "g1f3");
    EXPECT_EQ(UciMoveString(list.entries[18].move), "b1c3");
    EXPECT_EQ(UciMoveString(list.entries[19].move), "b1a3");
    // The list is refilled, not appended to, and the start position has no captures.
    GenerateCaptures(WHITECOLOR, pos, list);
    EXPECT_EQ(list.count, 0);

    // Promotions: queen, rook, bishop, knight, for the push and then for the capture.
    pos.set_fen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
    GenerateMoves(WHITECOLOR, pos, list);
    const char* promos[] = {"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7d8q", "e7d8r", "e7d8b", "e7d8n"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(UciMoveString(list.entries[i].move), promos[i]);
    // Entry 4 is e7d8q, and its word carries the captured black rook.
    EXPECT_EQ(MoveToPiece(list.entries[4].move), bRook);
    GenerateCaptures(WHITECOLOR, pos, list);
    // The capture generator also yields the four push promotions: 4 + 4 = 8.
    EXPECT_EQ(list.count, 8);

    // Castling: f1 attacked forbids the king side only; b1 attacked forbids nothing.
    auto has = [&](const char* fen, unsigned int move) {
        pos.set_fen(fen);
        GenerateMoves(pos.turn, pos, list);
        for (int i = 0; i < list.count; ++i)
            if (list.entries[i].move == move) return true;
        return false;
    };
    EXPECT_FALSE(has("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", WKCASTLE_MOVE));
    EXPECT_TRUE(has("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", WQCASTLE_MOVE));
    EXPECT_TRUE(has("4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", WQCASTLE_MOVE));
    EXPECT_FALSE(has("4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", WKCASTLE_MOVE));  // rook missing
    EXPECT_TRUE(has("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", BQCASTLE_MOVE));
    // En passant only onto the en-passant square from the fifth rank.
    EXPECT_TRUE(has("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", EncodeMove(36, 43, wPawn, 0, 0, 0, 1)));
    EXPECT_FALSE(has("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", EncodeMove(36, 43, wPawn, 0, 0, 0, 1)));
}

TEST_F(BoardTest, MoveWordAndNotation) {
    static Position pos;
    // from 12 in bits 0-5, to 28 shifted by 6 (0x700) and piece 1 at bit 12 (0x1000) add up to
    // 0x170c.
    EXPECT_EQ(EncodeMove(12, 28, 1, 0, 0, 0, 0), 0x0000170cu);
    EXPECT_EQ(UciMoveString(0x0000170c), "e2e4");
    EXPECT_EQ(UciMoveString(NULL_MOVE), "a1a1");
    EXPECT_EQ(UciMoveString(WKCASTLE_MOVE), "e1g1");
    EXPECT_EQ(UciMoveString(BQCASTLE_MOVE), "e8c8");

    pos.set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1");
    EXPECT_EQ(ParseUciMove("e1g1", pos), WKCASTLE_MOVE);
    pos.set_fen("3k4/4P3/8/3pP3/8/8/8/4R1K1 w - d6 0 1");
    // Castling is detected from the moving piece, not only from the squares.
    EXPECT_EQ(ParseUciMove("e1g1", pos) & MOVE_CASTLE_MASK, 0u);  // a rook on e1 moves normally
    // Promotion piece 5 is the queen, the n letter sets the knight flag, and a bare e7e8 carries
    // no promotion.
    EXPECT_EQ(ParseUciMove("e7e8q", pos), EncodeMove(52, 60, wPawn, 0, 0, 5, 0));
    EXPECT_TRUE(ParseUciMove("e7e8n", pos) & MOVE_NPROM_MASK);
    EXPECT_FALSE(IsPromoteMove(ParseUciMove("e7e8", pos)));
    EXPECT_EQ(ParseUciMove("e5d6", pos), EncodeMove(36, 43, wPawn, 0, 0, 0, 1));
}

TEST_F(BoardTest, MakeUpdatesRightsCountersAndKey) {
    static Position pos;
    pos.set_start();
    const U64 key = pos.hash_key;
    DoMove(pos, ParseUciMove("e2e4", pos));
    EXPECT_EQ(pos.ep_square, 20);
    EXPECT_EQ(pos.halfmove_clock, 0);
    EXPECT_EQ(pos.castling, 15);
    // The key toggles the pawn off e2 and onto e4 and adds the e3 (20) en passant term. No side
    // term changes, which matches the kept-key convention.
    EXPECT_EQ(pos.hash_key, key ^ ZobristSq[12][1] ^ ZobristSq[28][1] ^ ZobristEp[20]);

    pos.set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    DoMove(pos, ParseUciMove("a1b1", pos));
    // a1b1 clears Q (2): 15 - 2 = 13.
    EXPECT_EQ(pos.castling, 13);
    EXPECT_EQ(pos.halfmove_clock, 0);  // giving up a right is irreversible
    DoMove(pos, ParseUciMove("a8b8", pos));
    DoMove(pos, ParseUciMove("b1c1", pos));
    // Once a8b8 has dropped q too, b1c1 gives up nothing and counts as reversible, so the clock
    // reaches 1.
    EXPECT_EQ(pos.halfmove_clock, 1);
    pos.set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    DoMove(pos, ParseUciMove("h1h8", pos));  // taking the h8 rook removes black's king side
    // The rook leaving h1 drops K (1), and the capture on h8 drops k (4), leaving Q | q.
    EXPECT_EQ(pos.castling, 2 | 8);
    pos.set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    DoMove(pos, WKCASTLE_MOVE);
    // The king lands on g1 (6) and the rook on f1 (5); both white rights go, leaving 12.
    EXPECT_EQ(pos.board[5], wRook);
    EXPECT_EQ(pos.king_square[0], 6);
    EXPECT_EQ(pos.castling, 12);

    pos.set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    DoMove(pos, ParseUciMove("e5d6", pos));
    // The captured pawn stood on d5 (35), not on d6. Black's material then reads 0 with only its
    // king left.
    EXPECT_EQ(pos.board[35], 0);
    EXPECT_EQ(pos.piece_count[bPawn], 0);
    EXPECT_EQ(pos.material[1], 0);
    UndoMove(pos);
    // Undo puts the pawn back on d5.
    EXPECT_EQ(pos.board[35], bPawn);

    pos.set_fen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    DoMove(pos, ParseUciMove("b7a8n", pos));
    // The capturing promotion removes the pawn, adds a knight and removes the a8 rook.
    EXPECT_EQ(pos.piece_count[wPawn], 0);
    EXPECT_EQ(pos.piece_count[wKnight], 1);
    EXPECT_EQ(pos.piece_count[bRook], 0);
    EXPECT_EQ(pos.material[0], 430);
}

TEST_F(BoardTest, PromotionLetterOnlyOnAPromotion) {
    static Position pos;
    const struct {
        const char* fen;
        const char* text;
        bool legal;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1q", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1n", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8r", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8b", false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6q", false},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3n", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4q", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4x", false},   // not a piece letter
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4qq", false},  // trailing text
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "i1a3", false},    // off the board
        {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true},
        {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", true},
        {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", false},   // a pawn reaching the last rank must promote
        {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8k", false},
        {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q", false},
    };
    // A promotion letter is accepted only in lower case and only on a pawn move to the last rank,
    // where one is required. Castles and en passant captures refuse any letter.
    for (const auto& c : cases) {
        pos.set_fen(c.fen);
        EXPECT_EQ(PlayUciMove(pos, c.text), c.legal) << c.fen << " " << c.text;
        // A refused text leaves the position and the undo stack untouched.
        if (!c.legal) {
            EXPECT_EQ(pos.fen(), c.fen) << c.text;
            EXPECT_EQ(pos.undo_count, 0) << c.text;
        }
    }
}

TEST_F(BoardTest, LegalUciMovesOnlyAndLongGamesKeepTheStackSmall) {
    static Position pos;
    pos.set_start();
    // Refused in turn: an illegal push, a black pawn on white's move, a king blocked by its pawn,
    // a blocked queen, a null text and a move from an empty square.
    const char* refused[] = {"e2e5", "e7e5", "e1e2", "d1h5", "a1a1", "e3e4"};
    for (const char* m : refused) {
        EXPECT_FALSE(PlayUciMove(pos, m)) << m;
        EXPECT_EQ(pos.undo_count, 0);
    }
    pos.set_fen("4k3/8/8/8/8/8/4r3/4K2R w K - 0 1");
    EXPECT_FALSE(PlayUciMove(pos, "e1g1"));  // castling out of check
    EXPECT_FALSE(PlayUciMove(pos, "h1h2"));  // leaves the king attacked

    // 1,000 plies of knight shuffles: the game plays through and the stack stays short.
    pos.set_start();
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int ply = 0; ply < 1000; ++ply) {
        ASSERT_TRUE(PlayUciMove(pos, cycle[ply % 4])) << ply;
        // Trimming after each ply keeps at most KEPT_HISTORY undo records.
        pos.trim_undo_stack();
        ASSERT_LE(pos.undo_count, KEPT_HISTORY);
    }
    EXPECT_EQ(pos.fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Knight moves never reset the halfmove clock, so it counts all 1000 plies.
    EXPECT_EQ(pos.halfmove_clock, 1000);
    // A pawn move resets what repetition can use.
    ASSERT_TRUE(PlayUciMove(pos, "e2e4"));
    pos.trim_undo_stack();
    // After the pawn move no earlier position can repeat, so trimming drops every record.
    EXPECT_EQ(pos.undo_count, 0);
}
