// The default mode's UCI conventions through the real binary: line-based commands, options,
// info lines with mate scores, the ponder move, bench, and what Classic keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "eval/nnue/network.h"
#include "test_support.h"

namespace {
// The last "info depth" line before bestmove, and the bestmove line, of one search.
struct SearchLines {
    std::vector<std::string> all;
    std::string last_info;
    std::string best;
};

SearchLines Search(EngineProcess& e, const std::string& position, const std::string& go, int timeout = 20000) {
    SearchLines r;
    e.send(position);
    e.send(go);
    EXPECT_TRUE(e.wait_for("bestmove", timeout, &r.all, &r.best)) << position << " / " << go;
    for (const std::string& l : r.all)
        if (l.rfind("info depth", 0) == 0) r.last_info = l;
    return r;
}

// The value after a word of an info line ("nodes" -> "1234"), or "".
std::string Field(const std::string& line, const std::string& word) {
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        if (w == word && in >> w) return w;
    return "";
}

std::string ScoreOf(const std::string& info) {
    const size_t at = info.find(" score ");
    if (at == std::string::npos) return "";
    std::istringstream in(info.substr(at + 7));
    std::string kind, value;
    in >> kind >> value;
    return kind + " " + value;
}

long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
}  // namespace

TEST(DefaultUciTest, CommandsAreLines) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    // A four-field FEN ends with its line: the next line is a command of its own.
    SearchLines r = Search(e, "position fen 4k3/8/8/8/8/8/8/R3K3 w - -", "go depth 3");
    EXPECT_EQ(r.best.rfind("bestmove ", 0), 0u);
    // A setoption without a value does not swallow the next line.
    e.send("setoption name Ponder");
    e.send("isready");
    std::string line;
    ASSERT_TRUE(e.read_line(line, 3000));
    EXPECT_EQ(line, "readyok");
    // CR LF line ends work like LF.
    e.send("position startpos moves e2e4\r");
    e.send("isready\r");
    ASSERT_TRUE(e.read_line(line, 3000));
    EXPECT_EQ(line, "readyok");
    e.send("showboard\r");
    std::string fen;
    ASSERT_TRUE(e.wait_for("fen: ", 3000, nullptr, &fen));
    EXPECT_EQ(fen, "fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, OnlyInfoAndBestmoveDuringPlay) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const std::vector<std::string> after_position = e.lines_for(200);
    EXPECT_TRUE(after_position.empty()) << after_position.front();  // no board print
    SearchLines r = Search(e, "position startpos moves e2e4 e7e5", "go wtime 3000 btime 3000 winc 30 binc 30");
    for (const std::string& l : r.all)
        EXPECT_TRUE(l.rfind("info ", 0) == 0 || l.rfind("bestmove ", 0) == 0) << l;
    // The line format: one blank between words, the fields in the usual order.
    ASSERT_FALSE(r.last_info.empty());
    EXPECT_EQ(r.last_info.find("  "), std::string::npos);
    EXPECT_NE(r.last_info.back(), ' ');
    size_t at = 0;
    for (const char* w : {" seldepth ", " multipv 1 ", " score ", " nodes ", " nps ", " hashfull ", " time ", " pv "}) {
        const size_t next = r.last_info.find(w, at);
        ASSERT_NE(next, std::string::npos) << w << " in " << r.last_info;
        at = next;
    }
    // The ponder move is the line's second move.
    std::istringstream pv(r.last_info.substr(r.last_info.find(" pv ") + 4));
    std::string first, second;
    pv >> first >> second;
    ASSERT_FALSE(second.empty()) << r.last_info;
    EXPECT_EQ(r.best, "bestmove " + first + " ponder " + second);
    const std::vector<std::string> tail = e.lines_for(300);
    EXPECT_TRUE(tail.empty()) << tail.front();
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, MateScoresAndRootsWithoutMoves) {
    struct Case {
        const char* fen;
        const char* go;
        const char* score;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6", "mate 1"},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", "go depth 6", "mate -1"},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "go depth 8", "mate 2"},
    };
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    for (const Case& c : cases) {
        SearchLines r = Search(e, std::string("position fen ") + c.fen, c.go);
        EXPECT_EQ(ScoreOf(r.last_info), c.score) << c.fen << ": " << r.last_info;
    }
    // Checkmated and stalemated roots.
    SearchLines mated = Search(e, "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "go depth 3");
    EXPECT_EQ(mated.all.size(), 2u);
    EXPECT_EQ(mated.all.front(), "info depth 0 score mate 0");
    EXPECT_EQ(mated.best, "bestmove 0000");
    SearchLines stale = Search(e, "position fen k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", "go depth 3");
    EXPECT_EQ(stale.all.front(), "info depth 0 score cp 0");
    EXPECT_EQ(stale.best, "bestmove 0000");
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, ClassicKeepsTheOldTexts) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    SearchLines r = Search(e, "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 2");
    // The board print of "position fen", then the echo of "go".
    EXPECT_NE(std::find(r.all.begin(), r.all.end(), "fen: 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"), r.all.end());
    EXPECT_NE(std::find(r.all.begin(), r.all.end(), "go_sub: depth 2"), r.all.end());
    bool old_line = false;
    for (const std::string& l : r.all) old_line |= l.rfind("info  depth 1 ", 0) == 0 && ScoreOf(l) == "cp 32765";
    EXPECT_TRUE(old_line);
    EXPECT_EQ(r.best, "bestmove d1d8");
    std::string line;
    ASSERT_TRUE(e.read_line(line, 2000));
    EXPECT_EQ(line, "Uci search thread end.");
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, NewGameAndClearHashGiveFreshSearches) {
    const std::string pos = "position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    const std::string fresh = Field(Search(e, pos, "go depth 9").last_info, "nodes");
    const std::string warm = Field(Search(e, pos, "go depth 9").last_info, "nodes");
    e.send("ucinewgame");
    const std::string renewed = Field(Search(e, pos, "go depth 9").last_info, "nodes");
    EXPECT_EQ(renewed, fresh);
    EXPECT_LT(std::stoull(warm), std::stoull(fresh));  // the table helped the second search
    // Clear Hash empties the table (history stays, so only the table's help is gone).
    Search(e, pos, "go depth 9");
    e.send("setoption name Clear Hash");
    const std::string cleared = Field(Search(e, pos, "go depth 9").last_info, "nodes");
    EXPECT_GT(std::stoull(cleared), std::stoull(warm));
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, HashResizesTheTable) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    std::string line;
    e.send("setoption name Hash value 256");
    ASSERT_TRUE(e.read_line(line, 10000));
    EXPECT_EQ(line, "info string hash table 256 MB");
    const long big = RssKb(e.pid());
    e.send("setoption name Hash value 1");
    ASSERT_TRUE(e.read_line(line, 10000));
    EXPECT_EQ(line, "info string hash table 1 MB");
    const long small = RssKb(e.pid());
    EXPECT_GT(big, 200 * 1024);
    EXPECT_LT(small, big - 200 * 1024);
    // An out-of-range size is clamped to the range with a note; the engine still searches.
    e.send("setoption name Hash value 0");
    ASSERT_TRUE(e.read_line(line, 10000));
    EXPECT_EQ(line, "info string Hash 0 is out of range 1..16384: set to 1");
    SearchLines r = Search(e, "position startpos", "go depth 4");
    EXPECT_EQ(r.best.rfind("bestmove ", 0), 0u);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, BenchPrintsItsSignature) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("bench");
    std::string line;
    ASSERT_TRUE(e.wait_for("", 120000, nullptr, &line));
    std::istringstream in(line);
    unsigned long long nodes = 0, nps = 0;
    std::string w1, w2;
    in >> nodes >> w1 >> nps >> w2;
    EXPECT_GT(nodes, 0u);
    EXPECT_EQ(w1, "nodes");
    EXPECT_EQ(w2, "nps");
    // The option's default holds from the first search: the default's signature is the one with
    // the option set to its default; the other setting is another search, the same each time.
    e.send("uci");
    std::string option;
    ASSERT_TRUE(e.wait_for("option name Use NNUE ", 3000, nullptr, &option));
    const bool on = option.ends_with("default true");
    ASSERT_TRUE(e.wait_for("uciok", 3000));
    auto bench_with = [&](bool use) {
        e.send(std::string("setoption name Use NNUE value ") + (use ? "true" : "false"));
        e.send("bench");
        EXPECT_TRUE(e.wait_for("", 120000, nullptr, &line));
        return std::stoull(line);
    };
    EXPECT_EQ(bench_with(on), nodes);
    const unsigned long long other = bench_with(!on);
    EXPECT_NE(other, nodes);
    EXPECT_EQ(bench_with(!on), other);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, PonderhitStartsTheClock) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("position startpos moves e2e4 e7e5");
    e.send("go ponder wtime 1000 btime 1000");
    // Pondering ignores the clock: nothing is answered while the opponent thinks.
    for (const std::string& l : e.lines_for(1500)) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    const long long hit = EngineProcess::now();
    e.send("ponderhit");
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 3000, nullptr, &best));
    // From the ponderhit on, the move keeps within the second on the clock.
    EXPECT_LT(EngineProcess::now() - hit, 1000);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, MovetimeIsSpentWhole) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("setoption name Move Overhead value 0");
    // A quiet opening position where one move stays best: a game's clock rules would stop early.
    e.send("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const long long start = EngineProcess::now();
    e.send("go movetime 400");
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 3000, nullptr, &best));
    // A fixed time is not cut short by the clock rules of a game: the search uses it all.
    EXPECT_GE(EngineProcess::now() - start, 390);
    EXPECT_EQ(e.quit(2000), 0);
}

// EvalFile loads another network between searches; a missing, truncated or foreign file gets one
// line and the network in use stays. `eval` shows the network's score from White's view.
TEST(DefaultUciTest, EvalFileAndEval) {
    const std::string good = std::string(ZEM_SOURCE_DIR) + "/src/eval/nnue/default.nnue";
    const std::string dir = ::testing::TempDir();
    const std::string truncated = dir + "/truncated.nnue", foreign = dir + "/foreign.nnue";
    const std::string otherLayout = dir + "/other_layout.nnue";
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1000u);
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(foreign, std::ios::binary) << "not a network at all\n";
        // The built-in network's header claiming 512 hidden values, a width no build reads.
        std::string wider = bytes;
        wider[12] = 0;
        wider[13] = 2;
        std::ofstream(otherLayout, std::ios::binary) << wider;
    }
    // A sound checksum over a first-layer weight no trainer exports.
    const std::string impossible = dir + "/impossible.nnue";
    {
        auto network = std::make_unique<nnue::Network>();
        std::string error;
        ASSERT_TRUE(nnue::ReadNetworkFile(good, *network, error)) << error;
        network->featureWeights[1000] = nnue::kMaxFeatureWeight + 1;
        ASSERT_TRUE(nnue::WriteNetworkFile(impossible, *network, error)) << error;
    }
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    auto eval = [&](const std::string& position) {
        e.send(position);
        e.send("eval");
        std::string line;
        EXPECT_TRUE(e.read_line(line, 3000));
        return line;
    };
    const std::string start = eval("position startpos");
    const std::string queenless = eval("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - 0 1");
    ASSERT_EQ(start.rfind("eval cp ", 0), 0u) << start;
    EXPECT_LT(std::stoi(queenless.substr(8)), -400) << "White's view, whoever is to move: " << queenless;
    for (const std::string& bad : {dir + "/missing.nnue", truncated, foreign, otherLayout, impossible}) {
        e.send("setoption name EvalFile value " + bad);
        std::string line;
        ASSERT_TRUE(e.read_line(line, 3000));
        EXPECT_EQ(line.rfind("info string EvalFile " + bad + " not loaded: ", 0), 0u) << line;
        EXPECT_EQ(eval("position startpos"), start);
    }
    e.send("setoption name EvalFile value " + good);
    std::string line;
    ASSERT_TRUE(e.read_line(line, 3000));
    EXPECT_EQ(line, "info string EvalFile " + good + " loaded");
    EXPECT_EQ(eval("position startpos"), start);
    // The wider layout with output buckets loads too, and scores.
    const std::string wide = dir + "/wide.nnue";
    {
        std::string error;
        ASSERT_TRUE(nnue::WriteNetworkFile(wide, *RandomNetwork(3, nnue::kWideHidden, 8), error)) << error;
    }
    e.send("setoption name EvalFile value " + wide);
    ASSERT_TRUE(e.read_line(line, 3000));
    EXPECT_EQ(line, "info string EvalFile " + wide + " loaded");
    EXPECT_EQ(eval("position startpos").rfind("eval cp ", 0), 0u);
    e.send("setoption name EvalFile value <internal>");
    EXPECT_EQ(eval("position startpos"), start);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(DefaultUciTest, WdlAfterTheScoreOnlyWhenAsked) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    for (const bool show : {false, true}) {
        e.send(std::string("setoption name UCI_ShowWDL value ") + (show ? "true" : "false"));
        // A quiet opening, a won ending and a mate: every kind of score gets its chances.
        for (const char* fen : {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                                "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}) {
            const SearchLines r = Search(e, std::string("position fen ") + fen, "go depth 6");
            int infos = 0;
            for (const std::string& l : r.all) {
                if (l.rfind("info depth", 0) != 0) continue;
                ++infos;
                const size_t at = l.find(" wdl ");
                EXPECT_EQ(at != std::string::npos, show) << l;
                if (at == std::string::npos) continue;
                // Right after the score's two words.
                EXPECT_EQ(l.substr(0, at).find(" score "), at - ScoreOf(l).size() - 7) << l;
                std::istringstream in(l.substr(at + 5));
                int win = -1, draw = -1, loss = -1;
                in >> win >> draw >> loss;
                EXPECT_TRUE(win >= 0 && draw >= 0 && loss >= 0) << l;
                EXPECT_EQ(win + draw + loss, 1000) << l;
            }
            EXPECT_GT(infos, 0) << fen;
        }
    }
    EXPECT_EQ(e.quit(2000), 0);
}
