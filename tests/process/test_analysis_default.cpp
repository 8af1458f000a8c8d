// Analysis through the real binary: MultiPV, searchmoves, "go mate", and several search threads.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {
struct Line {
    int depth = 0;
    int multipv = 0;
    std::string score;  // "cp 12" or "mate 2"
    std::string move;   // first move of the pv
};

Line Parse(const std::string& text) {
    Line l;
    std::istringstream in(text);
    std::string w;
    in >> w;  // info
    while (in >> w) {
        if (w == "depth") in >> l.depth;
        else if (w == "multipv") in >> l.multipv;
        else if (w == "score") {
            std::string kind, value;
            in >> kind >> value;
            l.score = kind + " " + value;
        } else if (w == "pv") {
            in >> l.move;
            break;
        }
    }
    return l;
}

int Value(const Line& l) {
    std::istringstream in(l.score);
    std::string kind;
    int v = 0;
    in >> kind >> v;
    if (kind == "mate") return v > 0 ? 100000 - v : -100000 - v;
    return v;
}

// The info lines of the deepest completed depth, in the order printed, and the bestmove line.
std::vector<Line> LastDepth(const std::vector<std::string>& seen) {
    std::vector<Line> all;
    for (const std::string& s : seen)
        if (s.rfind("info depth ", 0) == 0 && s.find(" multipv ") != std::string::npos) all.push_back(Parse(s));
    std::vector<Line> last;
    const int depth = all.empty() ? 0 : all.back().depth;
    for (const Line& l : all)
        if (l.depth == depth) last.push_back(l);
    return last;
}

std::string Fen(EngineProcess& e) {
    e.send("showboard");
    std::string found;
    if (!e.wait_for("fen: ", 3000, nullptr, &found)) return "";
    e.lines_for(100);
    return found.substr(5);
}
}  // namespace

TEST(AnalysisTest, MultiPvLinesInOrder) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("setoption name MultiPV value 3");
    // Rxd5 wins the queen; everything else leaves the rook against the queen.
    e.send("position fen 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    e.send("go depth 8");
    std::vector<std::string> seen;
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 30000, &seen, &best));
    const std::vector<Line> lines = LastDepth(seen);
    ASSERT_EQ(lines.size(), 3u);
    std::set<std::string> moves;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].multipv, static_cast<int>(i) + 1);
        moves.insert(lines[i].move);
        if (i > 0) {
            EXPECT_LE(Value(lines[i]), Value(lines[i - 1]));
        }
    }
    EXPECT_EQ(moves.size(), 3u);
    EXPECT_EQ(lines[0].move, "d2d5");
    EXPECT_GT(Value(lines[0]), Value(lines[1]) + 500);
    EXPECT_EQ(best.substr(0, 13), "bestmove d2d5");

    // More lines asked than there are legal moves: one line per move.
    e.send("setoption name MultiPV value 10");
    e.send("position fen k7/8/1K6/8/8/8/8/7R b - - 0 1");  // Kb8 is the only move
    seen.clear();
    e.send("go depth 4");
    ASSERT_TRUE(e.wait_for("bestmove ", 30000, &seen, &best));
    EXPECT_EQ(LastDepth(seen).size(), 1u);
    e.send("position fen 4k3/8/8/8/8/8/8/R3K3 b - - 0 1");  // five king moves
    seen.clear();
    e.send("go depth 4");
    ASSERT_TRUE(e.wait_for("bestmove ", 30000, &seen, &best));
    EXPECT_EQ(LastDepth(seen).size(), 5u);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(AnalysisTest, SearchmovesRestrictsTheRoot) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    std::string best;
    e.send("position startpos");
    // One legal and one illegal move: only the legal one is searched.
    e.send("go depth 5 searchmoves a2a3 e2e5");
    ASSERT_TRUE(e.wait_for("bestmove ", 20000, nullptr, &best));
    EXPECT_EQ(best.substr(0, 13), "bestmove a2a3");
    // Only illegal moves: the whole root is searched.
    e.send("go depth 3 searchmoves e2e5 a1a8");
    ASSERT_TRUE(e.wait_for("bestmove ", 20000, nullptr, &best));
    EXPECT_NE(best.substr(0, 13), "bestmove 0000");
    EXPECT_EQ(Fen(e), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(AnalysisTest, GoMate) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    std::vector<std::string> seen;
    std::string best;
    // A mate in two: the engine answers on its own once the mate is proven.
    e.send("position fen k7/8/2K5/8/8/8/8/7R w - - 0 1");
    e.send("go mate 2");
    ASSERT_TRUE(e.wait_for("bestmove ", 20000, &seen, &best));
    const std::vector<Line> last = LastDepth(seen);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last[0].score, "mate 2");
    // No mate within two moves: the search runs until "stop".
    e.send("position startpos");
    seen.clear();
    e.send("go mate 2");
    const std::vector<std::string> waiting = e.lines_for(1500);
    for (const std::string& l : waiting) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    e.send("stop");
    ASSERT_TRUE(e.wait_for("bestmove ", 3000, nullptr, &best));
    EXPECT_NE(best, "bestmove 0000");
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(ProcessThreadsTest, SearchesWithSeveralThreads) {
    for (const char* threads : {"2", "4"}) {
        EngineProcess e;
        ASSERT_TRUE(e.read_banner());
        e.send(std::string("setoption name Threads value ") + threads);
        const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1";
        e.send("position fen " + fen);
        std::string best;
        // go / stop / go: each search answers once, the next starts at once.
        for (int round = 0; round < 3; ++round) {
            e.send("go infinite");
            e.lines_for(300);
            e.send("stop");
            ASSERT_TRUE(e.wait_for("bestmove ", 5000, nullptr, &best)) << threads << " threads";
            e.send("go depth 6");
            ASSERT_TRUE(e.wait_for("bestmove ", 20000, nullptr, &best));
        }
        // Fixed time and node limits hold with every thread searching.
        std::vector<std::string> seen;
        e.send("go wtime 2000 btime 2000 winc 20 binc 20");
        ASSERT_TRUE(e.wait_for("bestmove ", 3000, &seen, &best));
        e.send("go nodes 20000");
        ASSERT_TRUE(e.wait_for("bestmove ", 10000, nullptr, &best));
        EXPECT_EQ(Fen(e), fen);
        // Fewer threads between searches, then a search again.
        e.send("setoption name Threads value 1");
        e.send("go depth 5");
        ASSERT_TRUE(e.wait_for("bestmove ", 20000, nullptr, &best));
        // Quit during a search with several threads: no answer, a clean exit.
        e.send(std::string("setoption name Threads value ") + threads);
        e.send("go infinite");
        e.lines_for(200);
        e.send("quit");
        std::vector<std::string> after;
        e.wait_for("bestmove", 1000, &after);
        for (const std::string& l : after) EXPECT_NE(l.rfind("bestmove", 0), 0u);
        EXPECT_EQ(e.wait_exit(3000), 0) << threads << " threads";
    }
}

TEST(ProcessThreadsTest, ThreadedGoAfterBestmove) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("setoption name Threads value 4");
    std::string best;
    std::string moves;
    // A GUI answers each bestmove with its next position and go at once.
    for (int ply = 0; ply < 12; ++ply) {
        e.send("position startpos" + (moves.empty() ? "" : " moves" + moves));
        e.send("go movetime 50");
        ASSERT_TRUE(e.wait_for("bestmove ", 3000, nullptr, &best)) << "ply " << ply;
        std::istringstream in(best);
        std::string w, m;
        in >> w >> m;
        moves += " " + m;
    }
    e.send("isready");
    EXPECT_TRUE(e.wait_for("readyok", 3000));
    EXPECT_TRUE(e.err_lines_for(100).empty());  // every move was legal
    EXPECT_EQ(e.quit(3000), 0);
}
