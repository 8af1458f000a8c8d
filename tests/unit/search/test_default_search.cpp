// The default mode's search: mate distances checked against a brute-force solver, draws by the
// fifty-move rule and by repetition, quiescence at checkmate and stalemate, and the root left intact.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "default_support.h"
#include "search/driver.h"

namespace {
int Legal(Position& b, unsigned* out) { return LegalMoves(b, out); }

// True when the side to move can force mate within n moves.
bool ForcesMate(Position& b, int n) {
    unsigned mine[MAX_MOVES];
    const int count = Legal(b, mine);
    for (int i = 0; i < count; ++i) {
        DoMove(b, mine[i]);
        unsigned replies[MAX_MOVES];
        const int r = Legal(b, replies);
        bool wins;
        if (r == 0) {
            wins = b.in_check(b.turn);
        } else {
            wins = n > 1;
            for (int k = 0; k < r && wins; ++k) {
                DoMove(b, replies[k]);
                wins = ForcesMate(b, n - 1);
                UndoMove(b);
            }
        }
        UndoMove(b);
        if (wins) return true;
    }
    return false;
}

// Moves to mate for the side to move, positive when it mates and negative when it is mated;
// 0 when neither happens within limit moves.
int SolvedMate(const std::string& fen, int limit) {
    EnsureEngineTables();
    static Position b;
    b.set_fen(fen);
    for (int n = 1; n <= limit; ++n)
        if (ForcesMate(b, n)) return n;
    unsigned mine[MAX_MOVES];
    const int count = Legal(b, mine);
    for (int n = 1; n <= limit; ++n) {
        bool all_lose = count > 0;
        for (int i = 0; i < count && all_lose; ++i) {
            DoMove(b, mine[i]);
            all_lose = ForcesMate(b, n);
            UndoMove(b);
        }
        if (all_lose) return -n;
    }
    return 0;
}

struct Result {
    std::string score;  // "cp 12" or "mate 3"
    std::string best;   // the move
};

Result Go(EngineProcess& e, const std::string& position, const std::string& go) {
    e.send(position);
    e.send(go);
    std::vector<std::string> seen;
    std::string best;
    Result r;
    EXPECT_TRUE(e.wait_for("bestmove ", 60000, &seen, &best)) << position;
    for (const std::string& l : seen) {
        const size_t at = l.find(" score ");
        if (l.rfind("info depth", 0) != 0 || at == std::string::npos) continue;
        std::istringstream in(l.substr(at + 7));
        std::string kind, value;
        in >> kind >> value;
        r.score = kind + " " + value;
    }
    std::istringstream in(best);
    std::string word;
    in >> word >> r.best;
    return r;
}

int Centipawns(const Result& r) { return r.score.rfind("cp ", 0) == 0 ? std::stoi(r.score.substr(3)) : 0; }
// Clearly lost: mated, or three pawns or more behind (a queen against a knight scores about -480).
bool Losing(const Result& r) { return r.score.rfind("mate -", 0) == 0 || Centipawns(r) < -300; }
}  // namespace

TEST(SearcherTest, MateDistancesMatchTheSolverThroughTheTable) {
    struct Case {
        const char* fen;
        int depth;
    } cases[] = {
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 12},     // king and rook
        {"1k6/8/2K5/8/8/8/8/7R b - - 0 1", 12},    // mated in 2
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 6},
        {"1k6/8/8/2K5/8/8/8/7R w - - 0 1", 14},    // mate in 3
    };
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    for (const Case& c : cases) {
        const int solved = SolvedMate(c.fen, 3);
        ASSERT_NE(solved, 0) << c.fen;
        const std::string want = "mate " + std::to_string(solved);
        const std::string position = std::string("position fen ") + c.fen;
        EXPECT_EQ(Go(e, position, "go depth " + std::to_string(c.depth)).score, want) << c.fen;
        // Again on the warm table: entries stored at other plies must give the same distance.
        EXPECT_EQ(Go(e, position, "go depth " + std::to_string(c.depth)).score, want) << c.fen;
    }
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(SearcherTest, QuiescenceSeesCheckmateAndStalemate) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    // Depth 1: the mate is only seen if quiescence searches the evasions of the checked side.
    EXPECT_EQ(Go(e, "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 1").score, "mate 1");
    // Depth 1, between a quiet move and Qxb6, which wins the knight but stalemates the bare
    // king: quiescence must see the draw.
    const Result r = Go(e, "position fen k7/2K5/1n6/8/8/8/8/1Q6 w - - 0 1", "go depth 1 searchmoves b1b6 b1f1");
    EXPECT_EQ(r.best, "b1f1");
    EXPECT_GT(Centipawns(r), 300);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(SearcherTest, FiftyMoveRuleAndRepetitions) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    // Two queens down: lost with a fresh clock, drawn when the next move reaches the hundredth halfmove.
    EXPECT_TRUE(Losing(Go(e, "position fen k7/8/8/8/8/8/qq6/7K w - - 0 1", "go depth 6")));
    EXPECT_EQ(Go(e, "position fen k7/8/8/8/8/8/qq6/7K w - - 99 1", "go depth 6").score, "cp 0");

    // The root stands for the third time; Nc3 repeats a game position for the third time.
    // Behind, the engine takes the draw.
    const std::string lost = "position fen k7/8/8/7q/8/8/8/KN6 w - - 0 1 moves b1c3 h5h6 c3b1 h6h5";
    Result behind = Go(e, lost + " b1c3 h5h6 c3b1 h6h5", "go depth 8");
    EXPECT_EQ(behind.best, "b1c3");
    EXPECT_EQ(behind.score, "cp 0");
    // Ahead, it avoids the same repetition.
    Result ahead = Go(e, "position fen k7/8/8/7n/8/8/8/KQ6 w - - 0 1 moves b1c2 h5f6 c2b1 f6h5 b1c2 h5f6 c2b1 f6h5",
                      "go depth 8");
    EXPECT_NE(ahead.best, "b1c2");
    EXPECT_GT(Centipawns(ahead), 300);
    // A single earlier occurrence is no draw: the same position without the history is lost.
    EXPECT_TRUE(Losing(Go(e, lost, "go depth 8")));
    EXPECT_TRUE(e.err_lines_for(100).empty());  // every move of the histories was legal
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(SearcherTest, SearchLeavesTheRootUntouched) {
    auto h = std::make_unique<DefaultHarness>();
    static Position root, before;
    SearchLimits limits;
    limits.depth = 7;
    const char* fens[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "k7/8/8/8/8/8/8/KN5q w - - 0 1"};
    for (const char* fen : fens) {
        root.set_fen(fen);
        PlayUciMove(root, root.turn == 0 ? "a1a2" : "a8a7");  // a history, where legal
        before.copy_from(root);
        const SearchOutcome out = h->driver->run(root, limits, h->signals, nullptr);
        EXPECT_NE(out.best, 0u) << fen;
        ExpectSameRecord(root, before, fen);
        EXPECT_EQ(root.undo_count, before.undo_count);
    }
}

TEST(SearcherTest, FixedDepthNodeCountIsReproducible) {
    auto h = std::make_unique<DefaultHarness>();
    static Position b;
    b.set_fen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
    const uint64_t first = h->driver->fixed_depth_nodes(b, 9);
    EXPECT_GT(first, 1000u);
    EXPECT_EQ(h->driver->fixed_depth_nodes(b, 9), first);
}
