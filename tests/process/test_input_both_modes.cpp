// Input from outside through the real binary: malformed FENs, degenerate "go" limits,
// out-of-range option values, the data tools' arguments and the names the engine gives itself.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/move_generation.h"
#include "engine_process.h"
#include "test_support.h"

namespace {
// Whether the text is a legal move in the position.
bool IsLegalIn(const std::string& fen, const std::string& move) {
    // The static position is reset by set_fen on each call; if set_fen refuses the FEN, the move
    // is never tried and the result is false.
    EnsureEngineTables();
    static Position pos;
    return pos.set_fen(fen) && PlayUciMove(pos, move);
}
}  // namespace

TEST(ProcessInputTest, MalformedFenIsRefusedAndThePositionKept) {
    // Each FEN breaks one rule: a bad piece letter, a ninth rank, a bad side to move, too many
    // castling letters, an en passant square off the board or on a bad file, negative counters, an
    // overflowing counter, missing fields, or no text at all.
    const char* const refused[] = {
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqKQ - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z3 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 -7",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999999999999 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "",
    };
    // The position after e2e4. Every refused FEN must leave it unchanged, and the trailing "moves
    // e7e5" must not be played on it either.
    const std::string kept = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // Both modes are checked; the Classic mode is entered through its own banner reader.
    for (bool classic : {false, true}) {
        EngineProcess e;
        ASSERT_TRUE(classic ? e.read_banner_classic() : e.read_banner());
        e.send("position startpos moves e2e4");
        ASSERT_EQ(e.board_fen(), kept);
        for (const char* fen : refused) {
            e.send(std::string("position fen ") + fen + " moves e7e5");
            std::string line;
            ASSERT_TRUE(e.read_line(line, 3000)) << fen;
            // rfind with position 0 tests for a prefix: the refusal must be the first line
            // written.
            EXPECT_EQ(line.rfind("info string invalid FEN: ", 0), 0u) << fen << " -> " << line;
            EXPECT_EQ(e.board_fen(), kept) << fen;
        }
        EXPECT_EQ(e.quit(), 0);
    }
}

TEST(ProcessInputTest, DegenerateGoLimitsAnswerAtOnceWithALegalMove) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // Zero, negative or missing limits must not hang the engine: each go still answers within
    // three seconds with a legal move for black.
    for (const char* go : {"go depth 0", "go nodes 0", "go movetime 0", "go movetime -5", "go mate 0",
                           "go searchmoves", "go winc 100 binc 100", "go depth -3 nodes -1"}) {
        e.send("position fen " + fen);
        e.send(go);
        std::string best;
        ASSERT_TRUE(e.wait_for("bestmove ", 3000, nullptr, &best)) << go;
        EXPECT_TRUE(IsLegalIn(fen, best.substr(9, best.find(' ', 9) - 9))) << go << " -> " << best;
    }
    EXPECT_EQ(e.quit(), 0);
}

TEST(ProcessInputTest, OutOfRangeSpinValuesAreClampedWithANote) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    // The cases run in order on one engine. The last one reports "kept 256" because the second
    // case already clamped MultiPV to 256, and the Threads and Move Overhead cases do not change
    // it.
    const struct {
        const char* command;
        const char* note;
    } cases[] = {
        {"setoption name MultiPV value 0", "info string MultiPV 0 is out of range 1..256: set to 1"},
        {"setoption name MultiPV value 999", "info string MultiPV 999 is out of range 1..256: set to 256"},
        {"setoption name Threads value 0", "info string Threads 0 is out of range 1..256: set to 1"},
        {"setoption name Move Overhead value -10", "info string Move Overhead -10 is out of range 0..5000: set to 0"},
        {"setoption name MultiPV value many", "info string MultiPV value 'many' is not a number: kept 256"},
    };
    for (const auto& c : cases) {
        e.send(c.command);
        std::string line;
        ASSERT_TRUE(e.read_line(line, 3000)) << c.command;
        EXPECT_EQ(line, c.note);
    }
    // MultiPV now stands at its maximum: every root move gets a line.
    e.send("position startpos");
    e.send("go depth 1");
    std::vector<std::string> seen;
    ASSERT_TRUE(e.wait_for("bestmove ", 5000, &seen));
    int lines = 0;
    for (const std::string& l : seen) lines += l.rfind("info depth 1 ", 0) == 0;
    EXPECT_EQ(lines, 20);
    EXPECT_EQ(e.quit(), 0);
}

TEST(ProcessInputTest, TheDefaultModeNamesItsOwnVersion) {
    EngineProcess e;
    std::string line;
    // The banner is read line by line here, instead of through read_banner, so that its exact text
    // can be checked.
    ASSERT_TRUE(e.read_line(line, 5000));
    EXPECT_EQ(line, "ZemChess 3.0, a UCI chess engine");
    ASSERT_TRUE(e.read_line(line, 3000));
    EXPECT_EQ(line, "by Idris Mallo");
    // The mode in use names itself: Classic is version 2.6.
    for (const char* name : {"id name ZemChess 3.0", "id name ZemChess 2.6"}) {
        e.send("uci");
        ASSERT_TRUE(e.wait_for("id name", 3000, nullptr, &line));
        EXPECT_EQ(line, name);
        ASSERT_TRUE(e.read_line(line, 3000));
        EXPECT_EQ(line, "id author Idris Mallo");
        ASSERT_TRUE(e.wait_for("uciok", 3000));
        e.send("setoption name Classic value true");
    }
    EXPECT_EQ(e.quit(), 0);
}

TEST(ProcessInputTest, DataToolArgumentsAreCheckedFirst) {
    // mkdtemp creates a new empty directory, and the engine is started with it; at the end the
    // directory must still be empty.
    char tmpl[] = "/tmp/zemdataXXXXXX";
    const char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    EngineProcess e(dir);
    ASSERT_TRUE(e.read_banner());
    const struct {
        const char* command;
        const char* answer;
    } refused[] = {
        {"genfens", "info string genfens: no count: genfens N [seed S] [book None]"},
        {"genfens 0", "info string genfens: count 0 is not a number from 1 to 1000000"},
        {"genfens -4 seed 1", "info string genfens: count -4 is not a number from 1 to 1000000"},
        {"genfens ten", "info string genfens: count ten is not a number from 1 to 1000000"},
        {"genfens 1000001", "info string genfens: count 1000001 is not a number from 1 to 1000000"},
        {"genfens 99999999999999999999", "info string genfens: count 99999999999999999999 is not a number from 1 to 1000000"},
        {"genfens 3 seed x", "info string genfens: bad value x for seed"},
        {"genfens 3 seed", "info string genfens: seed without a value"},
        {"genfens 3 book openings.epd", "info string genfens: book openings.epd: only book None is known"},
        {"genfens 3 seed 1 plies 8", "info string genfens: unknown word plies"},
        // Self-play writes only to the file it is given.
        {"datagen", "info string datagen: no output file: add out FILE"},
        {"datagen games 1 nodes 100 seed 3", "info string datagen: no output file: add out FILE"},
    };
    // Each refused command is followed by isready. The captured lines must be exactly the one
    // refusal and then readyok, so each refusal is a single line and nothing else is printed.
    for (const auto& c : refused) {
        e.send(c.command);
        e.send("isready");
        std::vector<std::string> seen;
        ASSERT_TRUE(e.wait_for("readyok", 5000, &seen)) << c.command;
        EXPECT_EQ(seen, (std::vector<std::string>{c.answer, "readyok"})) << c.command;
    }
    // A valid request for two FENs gives two "info string genfens " lines and then readyok: three
    // lines in all.
    e.send("genfens 2 seed 5 book None");
    e.send("isready");
    std::vector<std::string> seen;
    ASSERT_TRUE(e.wait_for("readyok", 5000, &seen));
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(seen[i].rfind("info string genfens ", 0), 0u) << seen[i];
    EXPECT_EQ(e.quit(), 0);
    // Nothing was written where the engine ran.
    std::vector<std::string> files;
    // Names starting with a dot are skipped; any other entry means something was written. rmdir
    // succeeds only on an empty directory.
    if (DIR* d = opendir(dir)) {
        while (const dirent* entry = readdir(d))
            if (entry->d_name[0] != '.') files.push_back(entry->d_name);
        closedir(d);
    }
    EXPECT_EQ(files, std::vector<std::string>{});
    rmdir(dir);
}
