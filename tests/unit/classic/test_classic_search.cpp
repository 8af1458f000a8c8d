/*
 * Tests drive the search object inside a ClassicHarness through a fixture that forwards its calls
 * by name and binds references to its shared atomic counters and flags: node count, abort flag,
 * root depth, start time and move time. Iterate runs iterative deepening the way a driver would,
 * and the tests then check the returned score, the zero-terminated line left in pv, the text
 * captured from standard output, and that the position comes back field for field. Legal move
 * lists come from making each generated move and keeping those that leave the mover out of check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/bench.h"
#include "util/clock.h"
#include "eval/evaluation.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "classic/request.h"
#include "classic/search.h"
#include "classic/sungnext.h"
#include "classic/trans.h"
#include "classic_support.h"

namespace {
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Table and history are cleared before each test so scores and node counts depend only on
        // that test's own searches.
        ZevoClearTrans();
        ZevoClearHist();
        param = std::make_unique<SearchParameter_t>();
        // A depth limit switches the time test off for searches called directly.
        param->depth = 64;
        // No stop request and a zero move time, so nothing from a previous test can end a search
        // early.
        abort_search = 0;
        move_time = 0;
    }
    void TearDown() override { abort_search = 0; }

    // Iterative deepening as the driver does it, from from_depth up to depth or a stop, with the
    // request's depth limit set to limit (0 turns the time test on). Returns the last
    // iteration's score and keeps the standard output of the search in out.
    int Iterate(Position& b, int limit, int from_depth, int depth, std::string* out) {
        param->depth = limit;
        nodes = 0;
        abort_search = 0;
        // The time test measures elapsed time from this moment, so each call gets its full budget.
        start_time = NowMs();
        // Discards anything printed earlier so the captured text holds only this run's output.
        h.out.take();
        int score = 0;
        // An iteration cut short by the abort flag still returns, and its score is the one
        // reported; StopFromAnotherThreadUnwinds relies on that.
        for (int d = from_depth; d <= depth && !abort_search; ++d) {
            // The time test reads root_depth, so it must name the iteration being searched.
            root_depth = d;
            score = ZevoSearch(b, 0, -MAX_VALUE, MAX_VALUE, d, pv, *param);
        }
        const std::string text = h.out.take();
        if (out) *out = text;
        return score;
    }
    // Passing depth as the limit too keeps the time test off, so every iteration from from_depth
    // to depth runs; from_depth above 1 starts straight at a deeper iteration.
    int Deepen(Position& b, int depth, std::string* out = nullptr, int from_depth = 1) {
        return Iterate(b, depth, from_depth, depth, out);
    }

    // The 2.6 search's calls and state under their own names.
    void ZevoClearTrans() { h.search->ZevoClearTrans(); }
    void ZevoClearHist() { h.search->ZevoClearHist(); }
    int ZevoSearch(Position& b, int ply, int alpha, int beta, int depth, unsigned int* line, SearchParameter_t& p) {
        return h.search->ZevoSearch(b, ply, alpha, beta, depth, line, p);
    }
    int ZevoQuiesce(Position& b, int ply, int alpha, int beta, unsigned int* line, SearchParameter_t& p) {
        return h.search->ZevoQuiesce(b, ply, alpha, beta, line, p);
    }
    void ZevoTransStore(Position& b, unsigned move, int score, int bound, int depth, int ply) {
        h.search->ZevoTransStore(b, move, score, bound, depth, ply);
    }
    void ZevoCheckMsg(SearchParameter_t& p) { h.search->ZevoCheckMsg(p); }
    void ZevoDisplayPvVariant(Position& b, int score, unsigned int* line) { h.search->ZevoDisplayPvVariant(b, score, line); }

    ClassicHarness h;
    // These references alias fields of h.search, so h must be declared before them: members are
    // initialised in declaration order.
    std::atomic<uint64_t>& nodes = h.search->nodes;
    std::atomic<int>& abort_search = h.search->abort_search;
    std::atomic<int>& root_depth = h.search->root_depth;
    std::atomic<int64_t>& start_time = h.search->start_time;
    std::atomic<int>& move_time = h.search->move_time;
    std::unique_ptr<SearchParameter_t> param;
    // The search writes its best line here, ended by a zero move; tests read pv[0] as the chosen
    // move.
    unsigned int pv[PV_LENGTH] = {};
};

// Generated moves may leave the king attacked, so each is made and the side that just moved
// (b.turn ^ 1 after DoMove) is tested for check before the move is kept.
std::vector<unsigned int> LegalMoves(Position& b) {
    MoveList que;
    GenerateMoves(b.turn, b, que);
    std::vector<unsigned int> legal;
    for (int i = 0; i < que.count; ++i) {
        DoMove(b, que.entries[i].move);
        if (!b.in_check(b.turn ^ 1)) legal.push_back(que.entries[i].move);
        UndoMove(b);
    }
    return legal;
}

void PlayUci(Position& b, const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
        unsigned int found = 0;
        // Compares the text with each legal move's UCI string; no match leaves found at 0 and
        // fails the assertion.
        for (unsigned int m : LegalMoves(b))
            if (UciMoveString(m) == text) found = m;
        ASSERT_NE(0u, found) << text;
        DoMove(b, found);
    }
}

// Every field a search must give back, undo records included (the evaluation's scratch fields
// are its own).
void ExpectSamePosition(const Position& a, const Position& b, const std::string& where) {
    // Returns early on a fatal mismatch, since the undo stacks cannot be compared record by record
    // when the records already differ.
    ExpectSameRecord(a, b, where);
    if (::testing::Test::HasFatalFailure()) return;
    SCOPED_TRACE(where);
    // Bounded by a's count; ExpectSameRecord has already checked that both positions agree.
    for (int i = 0; i < a.undo_count; ++i) {
        EXPECT_EQ(a.undo_stack[i].move, b.undo_stack[i].move) << "undo record " << i;
        EXPECT_EQ(a.undo_stack[i].hash_key, b.undo_stack[i].hash_key) << "undo record " << i;
        EXPECT_EQ(a.undo_stack[i].ep_square, b.undo_stack[i].ep_square) << "undo record " << i;
        EXPECT_EQ(a.undo_stack[i].castling, b.undo_stack[i].castling) << "undo record " << i;
        EXPECT_EQ(a.undo_stack[i].halfmove_clock, b.undo_stack[i].halfmove_clock) << "undo record " << i;
    }
}

// Returns the last newline-terminated line with its newline: for "a\nb\n", end is 3, before is 1,
// start is 2 and the result is "b\n"; text with no newline, or only a leading one, comes back
// whole.
std::string LastLine(const std::string& text) {
    const size_t end = text.rfind('\n');
    if (end == std::string::npos || end == 0) return text;
    const size_t before = text.rfind('\n', end - 1);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    return text.substr(start, end + 1 - start);
}

// Checks one root line: "info", two blanks, the fields, and the line of pv each followed by a blank.
void ExpectInfoLine(const std::string& line, int depth, int score, const unsigned int* pv) {
    int d = 0, s = 0, used = 0;
    long long t = 0;
    unsigned long long n = 0;
    ASSERT_EQ(0u, line.find("info  depth ")) << line;
    // %n is not counted in sscanf's return, so 4 means all four fields were read, and used is the
    // offset just past "pv ".
    ASSERT_EQ(4, std::sscanf(line.c_str(), "info  depth %d time %lld nodes %llu score cp %d pv %n", &d, &t, &n, &s,
                             &used))
        << line;
    EXPECT_EQ(depth, d);
    EXPECT_EQ(score, s);
    EXPECT_GE(t, 0);
    std::string moves;
    // Rebuilds the expected tail from pv up to its zero move, each move followed by a blank.
    for (int i = 0; pv[i]; ++i) moves += UciMoveString(pv[i]) + " ";
    EXPECT_EQ(moves + "\n", line.substr(static_cast<size_t>(used)));
}

TEST_F(SearchTest, MateInOneAtDepthOne) {
    Position b = FromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    std::string out;
    EXPECT_EQ(32765, Deepen(b, 1, &out));
    EXPECT_EQ("a1a8", UciMoveString(pv[0]));
    // A mate in one leaves a line of exactly one move.
    EXPECT_EQ(0u, pv[1]);
    ExpectInfoLine(LastLine(out), 1, 32765, pv);
}

TEST_F(SearchTest, MateInTwoAtDepthThree) {
    Position b = FromFen("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1");
    // The mate comes two plies later than in the mate in one, and the score is two lower.
    EXPECT_EQ(32763, Deepen(b, 3));
    // The line must end in mate: three legal moves leaving the side to move checkmated.
    Position line = b;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(0u, pv[i]);
        bool legal = false;
        for (unsigned int m : LegalMoves(line)) legal |= m == pv[i];
        ASSERT_TRUE(legal) << UciMoveString(pv[i]);
        DoMove(line, pv[i]);
    }
    EXPECT_TRUE(LegalMoves(line).empty());
    EXPECT_TRUE(line.in_check(line.turn));
    // A single depth-4 iteration, with the table still holding the depth-3 results, must report
    // the same mate.
    EXPECT_EQ(32763, Deepen(b, 4, nullptr, 4));
}

TEST_F(SearchTest, PositionsWithoutLegalMoves) {
    Position stalemate = FromFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(DRAW_VALUE, Deepen(stalemate, 3));
    Position mated = FromFen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    // At the root the mated side scores -WIN_VALUE.
    EXPECT_EQ(-WIN_VALUE, Deepen(mated, 3));
    // Quiescence knows no mate: it stands pat on the static evaluation.
    EXPECT_EQ(eval::EvaluateUncached(mated), ZevoQuiesce(mated, 3, -MAX_VALUE, MAX_VALUE, pv, *param));
}

TEST_F(SearchTest, RepetitionScoresZeroBelowTheRootOnly) {
    // The knights' return repeats the start position four plies back.
    Position b;
    PlayUci(b, {"g1f3", "g8f6", "f3g1", "f6g8"});
    ASSERT_EQ(4, b.halfmove_clock);
    // The first undo record holds the start position's key, which the position now repeats.
    ASSERT_EQ(b.undo_stack[0].hash_key, b.hash_key);
    // Even a table entry that would settle the node comes second.
    ZevoTransStore(b, 0, 700, TRANS_LOWER, 10, 1);
    nodes = 0;
    root_depth = 3;
    // At ply 1 the repetition returns the draw before the table entry is consulted.
    EXPECT_EQ(DRAW_VALUE, ZevoSearch(b, 1, -MAX_VALUE, MAX_VALUE, 3, pv, *param));
    EXPECT_EQ(DRAW_VALUE, ZevoQuiesce(b, 1, -MAX_VALUE, MAX_VALUE, pv, *param));
    // One node counted by each call: neither went any further.
    EXPECT_EQ(2u, nodes.load());

    ZevoClearTrans();
    // At ply 0 the repetition is not scored, so the root fills pv and searches a real tree.
    Deepen(b, 2);
    EXPECT_NE(0u, pv[0]) << "the root searches on";
    EXPECT_GT(nodes.load(), 20u);

    // A reset 50-move counter ends the reach of the test.
    b.halfmove_clock = 3;
    nodes = 0;
    ZevoSearch(b, 1, -MAX_VALUE, MAX_VALUE, 2, pv, *param);
    EXPECT_GT(nodes.load(), 1u);
}

TEST_F(SearchTest, RepetitionInsideTheTreeSavesTheLosingSide) {
    // Black is a queen down; after Nf3 Nf6 Ng1 the knight's return repeats the position that
    // stood four plies back, and the search takes the draw.
    Position b = FromFen("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    PlayUci(b, {"g1f3", "g8f6", "f3g1"});
    // The score is from the side to move, Black, who steers into the repetition with the knight's
    // return.
    EXPECT_EQ(DRAW_VALUE, Deepen(b, 4));
    EXPECT_EQ("f6g8", UciMoveString(pv[0]));

    // The same position without the game behind it is simply lost.
    ZevoClearTrans();
    // Rebuilding from the FEN drops the undo history, so no repetition can be found.
    Position fresh = FromFen(b.fen());
    EXPECT_LT(Deepen(fresh, 4), -500);
}

TEST_F(SearchTest, RepetitionTestStaysInsideAShortUndoStack) {
    // A game history trimmed to fewer records than the 50-move counter counts.
    Position b;
    PlayUci(b, {"g1f3", "g8f6"});
    // The counter claims 60 reversible plies while only two undo records exist; the test must not
    // read past them.
    b.halfmove_clock = 60;
    const Position before = b;
    nodes = 0;
    root_depth = 2;
    ZevoSearch(b, 1, -MAX_VALUE, MAX_VALUE, 2, pv, *param);
    EXPECT_GT(nodes.load(), 1u);
    // The search must also leave the two undo records untouched.
    ExpectSamePosition(before, b, "short stack");
}

// Lower-bound entries without a move come only from null-move cutoffs.
int NullMoveEntries(const TableStorage& storage) {
    // The low two bits of flags hold the bound.
    const auto* tt = static_cast<const ZevoTransEntry*>(storage.data());
    int count = 0;
    for (int i = 0; i < storage.entries(); ++i)
        if ((tt[i].flags & 3) == TRANS_LOWER && tt[i].move == 0) ++count;
    return count;
}

TEST_F(SearchTest, KingAndPawnsNeverPass) {
    Position pawns = FromFen("4k3/pp3ppp/8/3p4/3P4/8/PP3PPP/4K3 w - - 0 1");
    // With only kings and pawns the search must store no move-less lower bound.
    Deepen(pawns, 6);
    EXPECT_EQ(0, NullMoveEntries(h.storage));

    ZevoClearTrans();
    Position knights = FromFen("1n2k3/pp3ppp/8/3p4/3P4/8/PP3PPP/1N2K3 w - - 0 1");
    Deepen(knights, 6);
    EXPECT_GT(NullMoveEntries(h.storage), 0) << "with a knight each the null move is tried";
}

TEST_F(SearchTest, SearchGivesThePositionBackAndALegalLine) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R b KQ - 0 8",
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        Position b = FromFen(fen);
        const Position before = b;
        std::string out;
        Deepen(b, 5, &out);
        ExpectSamePosition(before, b, fen);
        const std::string last = LastLine(out);
        int shown = 0;
        // Reads the shown score so that ExpectInfoLine can check the rest of the line against it.
        ASSERT_EQ(1, std::sscanf(last.c_str(), "%*s depth %*d time %*d nodes %*u score cp %d", &shown)) << last;
        ExpectInfoLine(last, 5, shown, pv);
        // Replays the line on a copy, checking that each move is legal in the position it is
        // played from.
        Position line = b;
        for (int i = 0; pv[i]; ++i) {
            bool legal = false;
            for (unsigned int m : LegalMoves(line)) legal |= m == pv[i];
            ASSERT_TRUE(legal) << fen << ": move " << i << " " << UciMoveString(pv[i]);
            DoMove(line, pv[i]);
        }
    }
}

TEST_F(SearchTest, TimeOutStopsTheSearchAndGivesThePositionBack) {
    Position b = FromFen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R b KQ - 0 8");
    const Position before = b;
    // A 30 ms budget with a depth limit of 0 turns the time test on, so the run stops long before
    // depth 64.
    move_time = 30;
    std::string out;
    Iterate(b, 0, 1, 64, &out);
    EXPECT_EQ(1, abort_search.load()) << "stopped before depth 64";
    const size_t first = out.find("Time Out!\n");
    ASSERT_NE(std::string::npos, first) << out;
    // The message is printed only once, even though the stop unwinds through many nodes.
    EXPECT_EQ(std::string::npos, out.find("Time Out!", first + 1));
    ExpectSamePosition(before, b, "after time-out");
    bool legal = false;
    for (unsigned int m : LegalMoves(b)) legal |= m == pv[0];
    EXPECT_TRUE(legal) << "the best move so far survives the stop";
}

TEST_F(SearchTest, StopFromAnotherThreadUnwinds) {
    Position b = FromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const Position before = b;
    // The stop comes only through the shared flag; the depth limit of 40 keeps the time test off.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        abort_search = 1;
    });
    const int score = Iterate(b, 40, 1, 40, nullptr);
    // Joined before any checks, so the flag has been set and the thread is gone.
    stopper.join();
    // The aborted iteration returns 0.
    EXPECT_EQ(0, score);
    ExpectSamePosition(before, b, "after stop");
}

TEST_F(SearchTest, TimeTestFilters) {
    struct Case {
        const char* what;
        uint64_t nodes;
        int root_depth, depth, move_time;
        bool infinite, ponder;
        int stops;
    } cases[] = {
        {"budget spent", 1, 2, 0, 0, false, false, 1},
        {"multiple of 4096 skips the clock", 8192, 2, 0, 0, false, false, 0},
        {"first iteration as well", 1, 1, 0, 0, false, false, 1},
        {"infinite", 1, 2, 0, 0, true, false, 0},
        {"depth limit", 1, 2, 5, 0, false, false, 0},
        {"ponder", 1, 2, 0, 0, false, true, 0},
        {"negative budget", 1, 2, 0, -1, false, false, 0},
        {"budget left", 1, 2, 0, 100000, false, false, 0},
    };
    for (const Case& c : cases) {
        // The cases show a stop only with nodes not a multiple of 4096, no depth limit, neither
        // infinite nor ponder, and a move time that is zero or less than the time elapsed; a
        // negative move time never stops.
        nodes = c.nodes;
        root_depth = c.root_depth;
        param->depth = c.depth;
        param->infinite = c.infinite;
        param->ponder = c.ponder;
        move_time = c.move_time;
        // Elapsed time is about zero, so a budget of 0 is already spent and 100000 is not.
        start_time = NowMs();
        abort_search = 0;
        h.out.take();
        ZevoCheckMsg(*param);
        const std::string out = h.out.take();
        EXPECT_EQ(c.stops, abort_search.load()) << c.what;
        // "Time Out!" is printed exactly when the flag is set.
        EXPECT_EQ(c.stops ? "Time Out!\n" : "", out) << c.what;
    }
}

TEST_F(SearchTest, ShownScoreCarriesTheMaterialOffset) {
    Position b;  // material 5814 + 5814: 11628 % 11 = 1, so the shift is -4
    // The move from square 12 to square 28 prints as e2e4.
    unsigned int line[] = {EncodeMove(12, 28, wPawn, 0, 0, 0, 0), 0};
    struct Case {
        int score;
        const char* shown;
    } cases[] = {{100, "cp 96 "}, {29999, "cp 29995 "}, {-29999, "cp -30003 "}, {30000, "cp 30000 "},
                 {32765, "cp 32765 "}};
    // These feed the depth and nodes fields of the printed line.
    root_depth = 7;
    nodes = 1234;
    for (const Case& c : cases) {
        h.out.take();
        ZevoDisplayPvVariant(b, c.score, line);
        const std::string out = h.out.take();
        EXPECT_EQ(0u, out.find("info  depth 7 time ")) << out;
        EXPECT_NE(std::string::npos, out.find(std::string(" nodes 1234 score ") + c.shown + "pv e2e4 \n")) << out;
    }
}
}  // namespace

// The 2.6 search stays exactly as it was: its node count over the bench positions to depth 6,
// table and history cleared before each, is the figure it has always had.
TEST_F(SearchTest, ClassicFixedDepthSignature) {
    // Each position is loaded with set_fen into the same object.
    static Position b;
    uint64_t total = 0;
    for (const char* fen : kBenchPositions) {
        b.set_fen(fen);
        ZevoClearTrans();
        ZevoClearHist();
        Deepen(b, 6);
        // Iterate resets nodes at its start, so this adds the whole deepening of one position, all
        // six iterations included.
        total += nodes.load();
    }
    EXPECT_EQ(total, 2085798u);
}
