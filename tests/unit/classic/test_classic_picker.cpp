/*
 * Tests the main-search and quiescence move pickers and the killer and history tables that feed
 * them. PickerTest owns a ClassicHarness whose search object holds those tables, reached through
 * two reference members, and SetUp calls ZevoClearHist. PickAll runs ZevoInitMoves and then
 * ZevoNextMove until it returns 0, while Generated, Find and Texts turn the generator's list into
 * moves and UCI text to compare against. Tests set hash moves, killers and history, then check the
 * picking order, that no move is lost or repeated, capture scores, exchange results and
 * IsPlayableMove's checks on hash moves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "classic/sungnext.h"
#include "classic_support.h"
#include "classic/trans.h"

namespace {
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override { h.search->ZevoClearHist(); }

    // Collects the picker's moves in order for the given hash move and ply, using the killer and
    // history tables as they stand.
    std::vector<unsigned int> PickAll(Position& b, unsigned int hash_move, int ply) {
        MOVES mv;
        h.search->ZevoInitMoves(b, mv, hash_move, ply);
        std::vector<unsigned int> out;
        // A zero move ends the stream.
        while (unsigned int m = ZevoNextMove(&mv)) {
            out.push_back(m);
            // Stopping once the list exceeds MAX_MOVES keeps a picker that repeats moves without
            // end from hanging the test; the overlong list then fails the comparison.
            if (out.size() > MAX_MOVES) break;
        }
        return out;
    }

    ClassicHarness h;
    // These references alias the search's tables, so tests set killers by ply and slot, and
    // history by piece index and to-square, directly.
    unsigned int (&killer)[KILLER_PLIES][2] = h.search->killer;
    int (&history)[13][64] = h.search->history;
};

// Moves in generator order for the side to move, the reference the picked moves are compared
// against.
std::vector<unsigned int> Generated(const Position& b) {
    MoveList que;
    GenerateMoves(b.turn, b, que);
    std::vector<unsigned int> out;
    for (int i = 0; i < que.count; ++i) out.push_back(que.entries[i].move);
    return out;
}

// The generated move with this UCI text; 0 when the position has none.
unsigned int Find(const Position& b, const std::string& text) {
    for (unsigned int m : Generated(b))
        if (UciMoveString(m) == text) return m;
    return 0;
}

std::vector<std::string> Texts(const std::vector<unsigned int>& moves) {
    std::vector<std::string> out;
    for (unsigned int m : moves) out.push_back(UciMoveString(m));
    return out;
}

// White: king h1, bishop b3, pawn d4. Black: king e8, queen e5, pawns c6 and d5.
// dxe5 wins the queen; Bxd5 loses the bishop for a pawn.
const char* const kStages = "4k3/8/2p5/3pq3/3P4/1B6/8/7K w - - 0 1";

TEST_F(PickerTest, StagesComeInOrder) {
    Position b = FromFen(kStages);
    const unsigned int hash = Find(b, "h1g2");
    killer[3][0] = Find(b, "b3c4");
    killer[3][1] = EncodeMove(12, 28, wPawn, 0, 0, 0, 0);  // e2e4: no pawn there
    history[zevo_piece_idx[wBishop]][3] = 10;                // Bd1
    // Expected order: hash move, the winning capture dxe5, the real killer, b3d1 carried by its
    // history, the other quiet moves in generator order, and last the losing Bxd5; the second
    // killer does not appear.
    const std::vector<std::string> expected = {"h1g2", "d4e5", "b3c4", "b3d1", "b3a4", "b3c2",
                                               "b3a2", "h1h2", "h1g1", "b3d5"};
    EXPECT_EQ(expected, Texts(PickAll(b, hash, 3)));
}

TEST_F(PickerTest, HashCaptureAndKillersAreNotRepeated) {
    Position b = FromFen(kStages);
    killer[0][0] = Find(b, "b3c4");
    killer[0][1] = Find(b, "b3a4");
    const std::vector<std::string> expected = {"b3d5", "d4e5", "b3c4", "b3a4", "b3c2",
                                               "b3a2", "b3d1", "h1h2", "h1g2", "h1g1"};
    // A losing capture given as hash move comes first and never again, and the killers follow the
    // winning capture in slot order; b3d1 has no history here and falls among the other quiet
    // moves.
    EXPECT_EQ(expected, Texts(PickAll(b, Find(b, "b3d5"), 0)));
}

TEST_F(PickerTest, EveryGeneratedMoveComesExactlyOnceWhateverTheHints) {
    // A move of another position may sit in the killer table or, after a key collision, in the
    // transposition table.
    const unsigned int foreign = EncodeMove(1, 18, wKnight, 0, 0, 0, 0);
    int positions = 0;
    auto check = [&](Position& b) {
        std::vector<unsigned int> gen = Generated(b);
        std::vector<unsigned int> quiet, captures;
        for (unsigned int m : gen) {
            unsigned int word = m;
            // Every generated move must pass the hash-move check, so no real hash move from these
            // positions is rejected.
            ASSERT_NE(0, IsPlayableMove(b, word)) << UciMoveString(m) << " in " << b.fen();
            (MoveToPiece(m) || (m & (MOVE_EP_MASK | MOVE_PROMOTE_MASK)) ? captures : quiet).push_back(m);
        }
        // The hash hints are none, the foreign move, the last capture and the first quiet move,
        // each run with the last quiet move and the foreign move as killers.
        const unsigned int hints[] = {0, foreign, captures.empty() ? 0 : captures.back(),
                                      quiet.empty() ? 0 : quiet.front()};
        killer[1][0] = quiet.empty() ? foreign : quiet.back();
        killer[1][1] = foreign;
        std::sort(gen.begin(), gen.end());
        for (unsigned int hash : hints) {
            std::vector<unsigned int> picked = PickAll(b, hash, 1);
            // A real hash move must come first; the foreign one must not appear at all, which the
            // sorted comparison below checks.
            if (hash && hash != foreign) {
                EXPECT_EQ(hash, picked.front());
            }
            std::sort(picked.begin(), picked.end());
            // Equal sorted lists mean every generated move was picked once and nothing else was.
            ASSERT_EQ(gen, picked) << b.fen() << " hash " << UciMoveString(hash);
        }
        ++positions;
    };
    for (const PerftCase& c : LoadPerftSuite()) {
        Position b = FromFen(c.fen);
        check(b);
        for (unsigned int m : Generated(b)) {
            DoMove(b, m);
            // After DoMove the mover is turn ^ 1, so only children that leave the mover's own king
            // out of check are tested.
            if (!b.in_check(b.turn ^ 1)) check(b);
            UndoMove(b);
        }
    }
    // Guards against an empty or unread perft suite passing without checking anything.
    EXPECT_GT(positions, 100);
}

TEST_F(PickerTest, CaptureScores) {
    struct Case {
        const char* fen;
        const char* move;
        int score;
    } cases[] = {
        {kStages, "d4e5", 29},                                  // pawn takes queen
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 0},         // king takes pawn
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 5},       // en passant
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", -1},        // quiet promotions
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", -4},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n", 23},      // promotion taking a rook
    };
    for (const Case& c : cases) {
        Position b = FromFen(c.fen);
        const unsigned int m = Find(b, c.move);
        ASSERT_NE(0u, m) << c.move;
        // Pawn takes queen scores 29, king takes pawn 0 and en passant 5; quiet promotions score
        // below zero, -1 for a queen and -4 for a knight, while a promotion that takes a rook
        // scores 23.
        EXPECT_EQ(c.score, ZevoMvvLva(&b, m)) << c.move;
    }
}

TEST_F(PickerTest, BishopTakingADefendedPawnIsDeferredAnUndefendedOneIsNot) {
    Position defended = FromFen("4k3/8/2p5/3p4/8/1B6/8/4K3 w - - 0 1");
    std::vector<std::string> order = Texts(PickAll(defended, 0, 0));
    EXPECT_EQ("b3d5", order.back());
    EXPECT_TRUE(IsLosingCapture(defended, Find(defended, "b3d5")));
    // Squares 17 and 35 are b3 and d5; in the picker's scale the bishop's 325 lost for the pawn's
    // 100 gives 100 - 325 = -225.
    EXPECT_EQ(-225, ExchangeGain(defended, 17, 35));

    Position free_pawn = FromFen("4k3/8/8/3p4/8/1B6/8/4K3 w - - 0 1");
    order = Texts(PickAll(free_pawn, 0, 0));
    // With no defender the same capture is not deferred and leads the order.
    EXPECT_EQ("b3d5", order.front());
    EXPECT_FALSE(IsLosingCapture(free_pawn, Find(free_pawn, "b3d5")));
}

TEST_F(PickerTest, QuietPromotionRanksAfterEveryNonNegativeCapture) {
    // a8=Q scores -1 and is safe; Kxd2 scores 0.
    Position b = FromFen("4k3/P7/8/8/8/8/3p4/4K3 w - - 0 1");
    const std::vector<std::string> expected = {"e1d2", "a7a8q", "a7a8r", "a7a8b", "a7a8n"};
    std::vector<std::string> order = Texts(PickAll(b, 0, 0));
    // Only the first five moves are compared; the king moves that follow are not part of this
    // check.
    order.resize(expected.size());
    EXPECT_EQ(expected, order);
}

TEST_F(PickerTest, PromotionsOfOneCaptureKeepTheirOrder) {
    // The four capture promotions tie in score and squares; the quiet ones onto a8 lose the pawn.
    Position b = FromFen("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    const std::vector<std::string> expected = {"a7b8q", "a7b8r", "a7b8b", "a7b8n", "e1f2", "e1e2", "e1d2",
                                               "e1f1",  "e1d1",  "a7a8q", "a7a8r", "a7a8b", "a7a8n"};
    // The king moves fall between the capture promotions and the quiet ones.
    EXPECT_EQ(expected, Texts(PickAll(b, 0, 0)));
}

TEST_F(PickerTest, QuiescencePickerDropsLosingCaptures) {
    Position b = FromFen(kStages);
    MOVES mv;
    // ZevoInitCaptures starts the quiescence picker without a hash move or killers; it yields
    // dxe5, drops Bxd5, and no quiet move appears.
    ZevoInitCaptures(b, mv);
    std::vector<unsigned int> picked;
    while (unsigned int m = ZevoNextCapture(&mv)) picked.push_back(m);
    EXPECT_EQ(std::vector<std::string>({"d4e5"}), Texts(picked));
}

TEST_F(PickerTest, HashMoveCheck) {
    struct Case {
        const char* fen;
        unsigned int move;
        int legal;
        const char* what;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WKCASTLE_MOVE, 1, "king side"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WQCASTLE_MOVE, 1, "queen side"},
        {"r3k2r/8/8/8/8/8/8/R2QK2R w KQkq - 0 1", WQCASTLE_MOVE, 0, "d1 taken"},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", WQCASTLE_MOVE, 0, "b1 taken"},
        {"r2rk2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WQCASTLE_MOVE, 0, "d1 attacked"},
        {"r2rk2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WKCASTLE_MOVE, 1, "d1 attacked, king side free"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", WKCASTLE_MOVE, 0, "no right"},
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1", WKCASTLE_MOVE, 0, "right without rook"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", BKCASTLE_MOVE, 0, "black castling, white to move"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", BQCASTLE_MOVE, 1, "black queen side"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EncodeMove(12, 28, wPawn, 0, 0, 0, 0), 1, "double step"},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", EncodeMove(12, 28, wPawn, 0, 0, 0, 0), 0, "step-over taken"},
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", EncodeMove(12, 28, wPawn, 0, 0, 0, 0), 0, "arrival taken"},
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", EncodeMove(8, 26, wPawn, 0, 0, 0, 0), 0, "a2c4 is no double step"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EncodeMove(12, 28, wKnight, 0, 0, 0, 0), 0, "wrong piece field"},
        {"4k3/8/8/3p4/8/1B6/8/4K3 w - - 0 1", EncodeMove(17, 35, wBishop, 0, 0, 0, 0), 0,
         "captured field empty, square taken"},
        {"4k3/8/8/8/8/1B6/8/4K3 w - - 0 1", EncodeMove(17, 35, wBishop, bPawn, 0, 0, 0), 0,
         "captured field names a missing pawn"},
        {"8/8/8/3k4/4P3/8/8/4K3 w - - 0 1", EncodeMove(28, 35, wPawn, bKing, 0, 0, 0), 0, "takes the king"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", EncodeMove(36, 43, wPawn, 0, 0, 0, 1), 1, "en passant"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", EncodeMove(36, 43, wPawn, 0, 0, 0, 1), 0, "en passant, no square"},
        {"4k3/8/8/3pP3/8/8/P7/4K3 w - d6 0 1", EncodeMove(8, 43, wPawn, 0, 0, 0, 1), 0,
         "en passant from afar"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", EncodeMove(48, 56, wPawn, 0, 0, 0, 0), 0, "promotion without piece"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", EncodeMove(48, 56, wPawn, 0, 0, 5, 0), 1, "promotion"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EncodeMove(12, 20, wPawn, 0, 0, 5, 0), 0, "promotion flag mid-board"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", EncodeMove(12, 21, wPawn, 0, 0, 0, 0), 0, "diagonal to empty"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", EncodeMove(0, 56, wRook, 0, 0, 0, 0), 1, "rook slide"},
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", EncodeMove(0, 56, wRook, 0, 0, 0, 0), 0, "rook through a pawn"},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", EncodeMove(6, 21, wKnight, 0, 0, 0, 0), 1, "knight"},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", EncodeMove(6, 21, wKnight, 0, 0, 5, 0), 0, "knight promotes"},
        {"4k3/8/8/8/8/8/8/4K1N1 b - - 0 1", EncodeMove(6, 21, wKnight, 0, 0, 0, 0), 0, "not the side to move"},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", EncodeMove(6, 21, wKnight, 0, 0, 0, 0) | 0x80000000u, 0,
         "stray bit"},
    };
    for (const Case& c : cases) {
        Position b = FromFen(c.fen);
        unsigned int m = c.move;
        // The cases cover castling paths and rights, pawn steps, the piece and captured fields, en
        // passant, promotion flags, sliding through pieces, the side to move and a bit outside
        // every field; the word must agree with the position in each.
        EXPECT_EQ(c.legal, IsPlayableMove(b, m) != 0) << c.what;
    }
}

TEST_F(PickerTest, HistoryAndKillers) {
    Position b = FromFen(kStages);
    const unsigned int quiet = Find(b, "b3c4"), other = Find(b, "h1g1");
    // The history entry for the bishop's piece index and c4 grows by the second argument, 3 + 2 =
    // 5, and the third argument selects the killer row.
    h.search->ZevoIncreaseHist(quiet, 3, 7);
    h.search->ZevoIncreaseHist(quiet, 2, 7);
    EXPECT_EQ(5, history[zevo_piece_idx[wBishop]][26]);
    EXPECT_EQ(quiet, killer[7][0]);
    // Recording the same move twice leaves slot 1 empty instead of duplicating it.
    EXPECT_EQ(0u, killer[7][1]);
    h.search->ZevoIncreaseHist(other, 1, 7);
    EXPECT_EQ(other, killer[7][0]);
    // A new quiet move takes slot 0 and pushes the old first killer to slot 1.
    EXPECT_EQ(quiet, killer[7][1]);

    // Captures, promotions and en passant teach nothing.
    h.search->ZevoIncreaseHist(Find(b, "d4e5"), 4, 8);
    Position ep = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    h.search->ZevoIncreaseHist(Find(ep, "e5d6"), 4, 8);
    Position promo = FromFen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    h.search->ZevoIncreaseHist(Find(promo, "a7a8q"), 4, 8);
    EXPECT_EQ(0u, killer[8][0]);
    // Nothing is recorded at the to-squares of the capture, the en-passant move or the promotion
    // either.
    EXPECT_EQ(0, history[zevo_piece_idx[wPawn]][36]);
    EXPECT_EQ(0, history[zevo_piece_idx[wPawn]][43]);
    EXPECT_EQ(0, history[zevo_piece_idx[wPawn]][56]);
}

TEST_F(PickerTest, PliesBeyondTheKillerTableGoWithoutKillers) {
    Position b = FromFen(kStages);
    const unsigned int quiet = Find(b, "b3c4");
    h.search->ZevoIncreaseHist(quiet, 2, KILLER_PLIES - 1);
    h.search->ZevoIncreaseHist(quiet, 2, KILLER_PLIES);
    h.search->ZevoIncreaseHist(quiet, 2, 510);
    // History grows at every ply, 2 three times giving 6, even where no killer can be stored.
    EXPECT_EQ(6, history[zevo_piece_idx[wBishop]][26]);
    // Only row KILLER_PLIES - 1, the last row of the table, keeps the killer.
    EXPECT_EQ(quiet, killer[KILLER_PLIES - 1][0]);

    MOVES mv;
    h.search->ZevoInitMoves(b, mv, 0, KILLER_PLIES - 1);
    EXPECT_EQ(quiet, mv.killer1);
    for (int ply : {KILLER_PLIES, 300, 510}) {
        h.search->ZevoInitMoves(b, mv, 0, ply);
        EXPECT_EQ(0u, mv.killer1);
        EXPECT_EQ(0u, mv.killer2);
        // All ten moves of kStages are still picked with both killers empty.
        EXPECT_EQ(10u, PickAll(b, 0, ply).size());
    }
}
}  // namespace
