// File-driven diagnostic commands through the real binary, each in a directory of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {
class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zemdiagXXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
    }
    void TearDown() override {
        for (const char* f : {"ev.txt", "see.txt", "zemevtest.log", "gen_move_num.txt", "do_move_test.txt"})
            std::remove((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + "/" + name) << text;
    }
    // Output of one command, up to the readyok that follows it.
    std::vector<std::string> Run(EngineProcess& e, const std::string& command) {
        e.send(command);
        e.send("isready");
        std::vector<std::string> seen;
        EXPECT_TRUE(e.wait_for("readyok", 10000, &seen)) << command;
        if (!seen.empty()) seen.pop_back();
        return seen;
    }
    std::string dir_;
};
}  // namespace

TEST_F(DiagnosticsTest, EvtestScoresEveryLineAndLogs) {
    // Two lines and a final line end: the text after it is a third record, the empty board,
    // whatever the line before it scored.
    Write("ev.txt",
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
          "4k3/8/8/8/8/8/8/3QK3 w - - 0 1\n");
    for (const bool classic : {false, true}) {
        EngineProcess e(dir_);
        ASSERT_TRUE(classic ? e.read_banner_classic() : e.read_banner());
        auto out = Run(e, "evtest ev.txt");
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 0");
        const std::string queen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 ";
        ASSERT_EQ(out[1].rfind(queen, 0), 0u) << out[1];
        const int score = std::stoi(out[1].substr(queen.size()));
        EXPECT_GT(score, 500);
        EXPECT_EQ(out[2], " 0");
        EXPECT_EQ(out[3], "Test finished.");
        std::ifstream log(dir_ + "/zemevtest.log");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_EQ(text.str(), "0\n" + std::to_string(score) + "\n0\n");

        EXPECT_EQ(Run(e, "evtest missing.txt"), std::vector<std::string>{"File not found!"});
        EXPECT_EQ(e.quit(2000), 0);
    }
}

TEST_F(DiagnosticsTest, SeetestListsEveryMoveHighestSquareFirst) {
    // White: pawn e4 and knight c3 both attack d5, which the e6 pawn defends.
    Write("see.txt", "4k3/8/4p3/3p4/4P3/2N5/8/4K3 w - - 0 1\n");
    EngineProcess e(dir_);
    ASSERT_TRUE(e.read_banner());
    auto out = Run(e, "seetest see.txt");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "FEN file name:4k3/8/4p3/3p4/4P3/2N5/8/4K3 w - - 0 1");
    std::vector<std::string> moves(out.begin() + 1, out.end());
    EXPECT_EQ(moves.size(), 1u + 1u + 7u + 5u);  // e4 push, e4xd5, knight 7, king 5
    EXPECT_EQ(moves.front(), "28->36: 0");      // e4-e5: nothing to win
    EXPECT_NE(std::find(moves.begin(), moves.end(), "28->35: 256"), moves.end());  // pxp, pxp, nxp
    EXPECT_NE(std::find(moves.begin(), moves.end(), "18->35: -320"), moves.end());  // nxp, pxn, pxp
    EXPECT_EQ(moves.back(), "4->3: 0");
    EXPECT_EQ(Run(e, "seetest nothing.txt"), std::vector<std::string>{"FEN file name:File not found!"});
    // Without a file on the line, the prompt's answer on the next line names it, in both modes.
    for (const char* classic : {"false", "true"}) {
        e.send(std::string("setoption name Classic value ") + classic);
        e.send("seetest");
        EXPECT_EQ(Run(e, "  see.txt "), out) << "Classic " << classic;
    }
    EXPECT_EQ(e.quit(2000), 0);
}

TEST_F(DiagnosticsTest, GentestAndDomovetestOnSmallFixtures) {
    Write("gen_move_num.txt",
          // start position: 20 moves, no captures
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 20 0 0 0 0 16 4 0 0 0 0\n"
          // en passant and castling available: 48 moves, 8 captures (1 ep), 2 castlings
          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 48 8 0 2 0 0 0 0 0 0 0\n"
          // a wrong reference count: reported as an error
          "4k3/8/8/8/8/8/8/4K3 w - - 0 1 6 0 0 0 0 0 0 0 0 0 5\n"
          // records the generator cannot work on (two white kings; no black king): skipped
          "K6K/8/8/8/8/8/8/k7 w - - 0 1 0 0 0 0 0 0 0 0 0 0 0\n"
          "8/8/8/8/8/8/8/K7 w - - 0 1 3 0 0 0 0 0 0 0 0 0 3\n");
    Write("do_move_test.txt",
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 e2e4 "
          "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
          "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 e1g1 r3k2r/8/8/8/8/8/8/R4RK1 b kq - 0 1\n"
          "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1 e5d6 4k3/8/3P4/8/8/8/8/4K3 b - - 0 1\n"
          // a wrong expectation (castling rights kept): reported
          "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 e1f1 r3k2r/8/8/8/8/8/8/R4K1R b KQkq - 0 1\n"
          // no piece of the side to move on e3: counted as an error, nothing made
          "4k3/8/8/8/8/8/8/4K3 w - - 0 1 e3e4 4k3/8/8/8/8/8/8/4K3 b - - 0 1\n"
          // the pinned bishop leaves the king attacked: an error that shows the position it leads to
          "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 e2d3 4k3/4r3/8/8/8/3B4/8/4K3 b - - 0 1\n");
    EngineProcess e(dir_);
    ASSERT_TRUE(e.read_banner());
    auto gen = Run(e, "gentest");
    ASSERT_GE(gen.size(), 2u);
    EXPECT_EQ(gen[gen.size() - 2], "n_error : 3");
    EXPECT_EQ(gen.back(), "n_right : 2");
    int processing = 0;
    for (auto& l : gen) processing += l.rfind("Processing: ", 0) == 0;
    EXPECT_EQ(processing, 5);
    EXPECT_EQ(e.err_lines_for(200), (std::vector<std::string>{"Error: invalid position", "Error: invalid position"}));

    auto mv = Run(e, "domovetest");
    ASSERT_GE(mv.size(), 3u);
    EXPECT_EQ(mv[mv.size() - 3], "fen:0, turn:0, ep:0, castle:1");
    EXPECT_EQ(mv[mv.size() - 2], "n_error : 3");
    EXPECT_EQ(mv.back(), "n_right : 3");
    const auto shown = std::find(mv.begin(), mv.end(), "fen: 4k3/4r3/8/8/8/3B4/8/4K3 b - - 0 1");
    ASSERT_NE(shown, mv.end());
    EXPECT_EQ(std::find(mv.begin(), mv.end(), "fen: 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1"), mv.end());
    EXPECT_NE(std::find(shown, mv.end(), "Move to do: e2d3"), mv.end());
    EXPECT_EQ(e.err_lines_for(200),
              std::vector<std::string>{"What? This is king attacking move, which is invalid!"});
    // The working position is untouched by the file tests.
    auto board = Run(e, "showboard");
    EXPECT_NE(std::find(board.begin(), board.end(), "fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
              board.end());
    EXPECT_EQ(e.quit(2000), 0);
}

TEST_F(DiagnosticsTest, MissingFilesEndTheCommand) {
    EngineProcess e(dir_);
    ASSERT_TRUE(e.read_banner());
    EXPECT_EQ(Run(e, "gentest"), std::vector<std::string>{"where is the file?"});
    EXPECT_EQ(Run(e, "domovetest"), std::vector<std::string>{"where is the file?"});
    EXPECT_EQ(e.quit(2000), 0);
}
