// The playing engine through the real binary: searches, stop, ponder, the book, and whole games.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine_process.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "test_support.h"

namespace {
// Counts the lines that begin with prefix; a line shorter than prefix never counts, since compare
// then sees a shorter substring.
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (auto& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// A fresh directory for a test that needs its own working directory (book files).
std::string TempDir() {
    char tmpl[] = "/tmp/zemtestXXXXXX";
    const char* dir = mkdtemp(tmpl);
    // mkdtemp fills in the XXXXXX of tmpl in place; if it fails, the test's files go to /tmp
    // itself.
    return dir ? dir : "/tmp";
}

// Appends the low bytes of v, most significant first: v = 0x1234 with bytes = 2 gives 0x12, then
// 0x34.
void PutBE(std::string& out, unsigned long long v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Book move field of a UCI text (no promotion).
unsigned BookMove(const char* uci) {
    // Packs the to-file in bits 0-2, the to-rank in 3-5, the from-file in 6-8 and the from-rank in
    // 9-11; e2e4 gives 4 + 3·8 + 4·64 + 1·512 = 796.
    return static_cast<unsigned>((uci[2] - 'a') | (uci[3] - '1') << 3 | (uci[0] - 'a') << 6 | (uci[1] - '1') << 9);
}
}  // namespace

TEST(EngineTest, FixedDepthSearchOutput) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    e.send("position startpos moves e2e4 e7e5");
    e.send("go depth 3");
    std::vector<std::string> seen;
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 20000, &seen, &best));
    // The Classic search first echoes the limit it parsed from go.
    EXPECT_EQ(seen.front(), "go_sub: depth 3");
    // There is one info depth line for each of depths 1 to 3, and none reports running out of
    // time.
    EXPECT_EQ(CountPrefix(seen, "info depth "), 3);
    EXPECT_EQ(CountPrefix(seen, "Time Out!"), 0);
    EXPECT_EQ(CountPrefix(seen, "info depth 3 nodes "), 1);
    // The final depth 3 line comes right before bestmove, which is the last line in seen.
    EXPECT_EQ(seen[seen.size() - 2].rfind("info depth 3 nodes ", 0), 0u);
    std::string line;
    // After bestmove, the search thread reports its end on a line of its own.
    ASSERT_TRUE(e.read_line(line, 3000));
    EXPECT_EQ(line, "Uci search thread end.");
    // The move is legal in the searched position.
    EnsureEngineTables();
    static Position pos;
    // This is the position after 1.e4 e5; substr(9) drops "bestmove ", and the rest must be a move
    // PlayUciMove accepts there.
    pos.set_fen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_TRUE(PlayUciMove(pos, best.substr(9))) << best;
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(EngineTest, InfiniteRunsUntilStopAndRefusesSecondGo) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    e.send("position startpos");
    e.send("go infinite");
    EXPECT_TRUE(e.wait_for("info depth 2 ", 10000));
    // Drains stderr so that the next check sees only the refusal of the second go.
    e.err_lines_for(100);  // the book's complaint about the missing file
    e.send("go depth 1");
    // A go sent while a search runs is refused on stderr, and the running search goes on without
    // answering.
    EXPECT_EQ(e.err_lines_for(500),
              (std::vector<std::string>{"Error: search thread is still working!", "You should stop it firstly!"}));
    auto lines = e.lines_for(300);
    EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
    const long long t0 = EngineProcess::now();
    e.send("stop");
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 2000, nullptr, &best));
    // The search answers stop within a second.
    EXPECT_LT(EngineProcess::now() - t0, 1000);
    EXPECT_NE(best, "bestmove 0000");
    // A second search after the first has ended works as usual.
    EXPECT_TRUE(e.wait_for("Uci search thread end.", 2000));
    e.send("go depth 2");
    EXPECT_TRUE(e.wait_for("bestmove ", 10000));
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(EngineTest, GoRightAfterBestmoveIsNeverRefused) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    for (int i = 0; i < 20; ++i) {
        // Each go follows the previous bestmove at once, without waiting for the thread's end
        // line.
        e.send("go depth 1");
        ASSERT_TRUE(e.wait_for("bestmove ", 5000)) << i;
    }
    EXPECT_TRUE(e.wait_for("Uci search thread end.", 2000));
    // rfind at 0 giving npos means that no error line starts with the refusal text.
    for (const std::string& err : e.err_lines_for(200)) EXPECT_EQ(err.rfind("Error: search thread", 0), std::string::npos);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(EngineTest, QuitDuringSearchExitsAtOnceWithoutBestmove) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    e.send("go infinite");
    EXPECT_TRUE(e.wait_for("info depth 1 ", 10000));
    const long long t0 = EngineProcess::now();
    e.send("quit");
    std::vector<std::string> seen;
    // quit ends the search without a bestmove; the goodbye line comes first, then exit status 0,
    // all within 1.5 s of quit.
    EXPECT_TRUE(e.wait_for("info string zemchess says: byebye~", 2000, &seen));
    EXPECT_EQ(e.wait_exit(2000), 0);
    EXPECT_LT(EngineProcess::now() - t0, 1500);
    // Output written just before the exit is also checked for a bestmove.
    auto rest = e.lines_for(100);
    seen.insert(seen.end(), rest.begin(), rest.end());
    EXPECT_EQ(CountPrefix(seen, "bestmove"), 0);
}

TEST(EngineTest, MovetimeAndNodesLimits) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    e.send("position startpos moves d2d4 d7d5 c2c4");
    long long t0 = EngineProcess::now();
    e.send("go movetime 500");
    ASSERT_TRUE(e.wait_for("bestmove ", 5000));
    long long spent = EngineProcess::now() - t0;
    // The search should use most of movetime 500 without overrunning it by much.
    EXPECT_GE(spent, 400);
    EXPECT_LT(spent, 1500);
    // Lets the search thread finish, so that the nodes search is not refused.
    e.wait_for("Uci search thread end.", 2000);

    std::vector<std::string> seen;
    e.send("go nodes 20000");
    ASSERT_TRUE(e.wait_for("bestmove ", 10000, &seen));
    unsigned long long last = 0;
    for (auto& l : seen)
        if (l.rfind("info depth ", 0) == 0) std::sscanf(l.c_str(), "info depth %*d nodes %llu", &last);
    // The node limit may be passed, but by less than tenfold.
    EXPECT_GE(last, 20000u);
    EXPECT_LT(last, 200000u);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(EngineTest, PonderhitTurnsPonderingIntoATimedSearch) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    e.send("position startpos moves e2e4");
    e.send("go ponder wtime 20000 btime 20000");
    // While pondering, no bestmove comes, however long the search runs.
    auto lines = e.lines_for(700);
    EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
    const long long t0 = EngineProcess::now();
    e.send("ponderhit");
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 3000, nullptr, &best));  // budget 20000 / 40 = 500 ms
    const long long spent = EngineProcess::now() - t0;
    EXPECT_GE(spent, 300);
    EXPECT_LT(spent, 1500);
    EXPECT_EQ(e.quit(2000), 0);
}

TEST(EngineTest, InfiniteSearchNeverAnswersUnasked) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    // Mate in one: found at once, but an analysis search still waits for "stop".
    e.send("position fen 7k/8/6K1/8/8/8/8/R7 w - - 0 1");
    // Drains the board that Classic prints for the position command, so the lines read next come
    // from go alone.
    e.lines_for(200);
    e.send("go infinite");
    auto lines = e.lines_for(1500);
    // More than one depth line shows that the search goes deeper after the mate is found.
    EXPECT_GT(CountPrefix(lines, "info depth "), 1);
    EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
    e.send("stop");
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 2000, nullptr, &best));
    EXPECT_EQ(best, "bestmove a1a8");
    e.wait_for("Uci search thread end.", 2000);

    // A search that ends on its own (no legal move: the best move never changes) holds its reply too.
    e.send("position fen R6k/6pp/8/8/8/8/8/6K1 b - - 0 1");
    e.lines_for(200);
    e.send("go infinite");
    // The depth 64 line comes before stop, and no bestmove follows it until stop is sent.
    EXPECT_TRUE(e.wait_for("info depth 64 ", 10000));
    lines = e.lines_for(500);
    EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
    e.send("stop");
    ASSERT_TRUE(e.wait_for("bestmove ", 2000, nullptr, &best));
    // With no legal move, the answer is the null move 0000.
    EXPECT_EQ(best, "bestmove 0000");
    EXPECT_EQ(e.quit(2000), 0);
}

namespace {
// Start position: e2e4 weight 10, d2d4 weight 30. After 1.e4: one illegal entry e2e4.
bool WriteTestBook(const std::string& path) {
    std::string book;
    // Each entry is 16 bytes: an 8-byte key, a 2-byte move, a 2-byte weight and 4 zero bytes, all
    // big-endian.
    auto entry = [&](unsigned long long key, const char* move, unsigned weight) {
        PutBE(book, key, 8);
        PutBE(book, BookMove(move), 2);
        PutBE(book, weight, 2);
        PutBE(book, 0, 4);
    };
    // The entries are written in ascending key order, with the start position's two first.
    entry(0x463B96181691FC9CULL, "e2e4", 10);
    entry(0x463B96181691FC9CULL, "d2d4", 30);
    entry(0x823C9B50FD114196ULL, "e2e4", 50);
    FILE* f = std::fopen(path.c_str(), "wb");
    // If the file cannot be opened, the caller's ASSERT fails the test.
    if (!f) return false;
    std::fwrite(book.data(), 1, book.size(), f);
    std::fclose(f);
    return true;
}
}  // namespace

TEST(EngineTest, BookMovesAndOwnBookOption) {
    const std::string dir = TempDir();
    // The engine is started in dir, where it finds the book under this file name.
    ASSERT_TRUE(WriteTestBook(dir + "/twic_book.bin2"));

    EngineProcess e(dir);
    ASSERT_TRUE(e.read_banner_classic());
    std::vector<std::string> seen;
    std::string best;
    e.send("go wtime 60000 btime 60000");
    ASSERT_TRUE(e.wait_for("bestmove ", 5000, &seen, &best));
    // Of the start position's two entries, the heavier one, d2d4 (30 against 10), is expected.
    EXPECT_EQ(best, "bestmove d2d4");
    // A book move comes without any search output.
    EXPECT_EQ(CountPrefix(seen, "info"), 0);
    EXPECT_EQ(CountPrefix(seen, "Query opening book..."), 1);

    // An illegal book move is not played: the engine searches instead.
    e.send("position startpos moves e2e4");
    seen.clear();
    e.send("go depth 2");
    ASSERT_TRUE(e.wait_for("bestmove ", 10000, &seen, &best));
    EXPECT_NE(best, "bestmove e2e4");
    EXPECT_EQ(CountPrefix(seen, "No advice in opening book."), 1);

    // With OwnBook off, the book is not consulted, and depth 1 is searched from the start
    // position.
    e.send("setoption name OwnBook value false");
    e.send("position startpos");
    seen.clear();
    e.send("go depth 1");
    ASSERT_TRUE(e.wait_for("bestmove ", 10000, &seen));
    EXPECT_EQ(CountPrefix(seen, "info depth 1 "), 1);
    EXPECT_EQ(e.quit(2000), 0);
    std::remove((dir + "/twic_book.bin2").c_str());
    rmdir(dir.c_str());
}

TEST(EngineTest, BookFileOptionInBothModes) {
    const std::string dir = TempDir();
    // The path holds a blank, so the option value has to keep everything after "value".
    const std::string path = dir + "/my book.bin";  // a blank in the name
    ASSERT_TRUE(WriteTestBook(path));
    for (const bool classic : {false, true}) {
        EngineProcess e;  // started elsewhere: only the option finds the book
        ASSERT_TRUE(classic ? e.read_banner_classic() : e.read_banner());
        e.send("setoption name BookFile value " + path);
        std::vector<std::string> seen;
        std::string best;
        e.send("go wtime 60000 btime 60000");
        ASSERT_TRUE(e.wait_for("bestmove ", 5000, &seen, &best));
        EXPECT_EQ(best, "bestmove d2d4");
        if (!classic) {
            // The default mode writes only one info string before its book move.
            EXPECT_EQ(seen, std::vector<std::string>({"info string book move", "bestmove d2d4"}));
        }
        if (classic) {
            // A book that is not there: 2.6 says so and searches.
            e.send("setoption name BookFile value " + dir + "/missing.bin");
            seen.clear();
            e.send("go depth 2");
            ASSERT_TRUE(e.wait_for("bestmove ", 10000, &seen, &best));
            EXPECT_EQ(CountPrefix(seen, "Book file not found!"), 1);
            EXPECT_EQ(CountPrefix(seen, "No advice in opening book."), 1);
            const std::vector<std::string> err = e.err_lines_for(200);
            ASSERT_EQ(err.size(), 1u);
            // The missing file is also named on stderr, with the system's error text.
            EXPECT_EQ(err[0], dir + "/missing.bin: No such file or directory");
        }
        // An empty name: no book and no message about one.
        e.send("setoption name BookFile value <empty>");
        seen.clear();
        e.send("go depth 2");
        ASSERT_TRUE(e.wait_for("bestmove ", 10000, &seen, &best));
        EXPECT_EQ(CountPrefix(seen, "Book file not found!"), 0);
        EXPECT_EQ(CountPrefix(seen, "info depth 2 "), 1);
        EXPECT_TRUE(e.err_lines_for(100).empty());
        EXPECT_EQ(e.quit(2000), 0);
    }
    // Removes the book and its directory after both engines have quit.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}
