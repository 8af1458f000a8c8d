/*
 * Runs the engine binary through EngineProcess and checks its text protocol line by line: the uci
 * handshake and option list, replies to setoption, silence on malformed or unknown commands, how
 * position parses partial FENs, illegal moves, invalid positions, overlong input and a 1001-move
 * list, the debug commands perft, listallmoves, listcapmoves, showboard and moveunittest, and
 * shutdown by quit or end of input. ExpectSilentThenReady is the shared check: if readyok is the
 * very next line, the commands before it printed nothing. Board state is read back with board_fen,
 * and every test starts its own process and requires exit status 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {
// The reply to isready must be the next line: nothing else was written before it.
void ExpectSilentThenReady(EngineProcess& e) {
    e.send("isready");
    std::string line;
    ASSERT_TRUE(e.read_line(line, 3000));
    EXPECT_EQ(line, "readyok");
}

// The standard start FEN, expected after "position startpos" and shown by perft.
const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}  // namespace

TEST(ProcessTest, UciHandshakeAndOptions) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("uci");
    // The option lines must come in exactly this order, one per line, ending with uciok.
    const char* expected[] = {"id name ZemChess 3.0", "id author Idris Mallo",
                              "option name Ponder type check default false",
                              "option name OwnBook type check default true",
                              "option name Hash type spin min 1 max 16384 default 16",
                              "option name Clear Hash type button",
                              "option name Move Overhead type spin min 0 max 5000 default 30",
                              "option name BookFile type string default twic_book.bin2",
                              "option name Classic type check default false",
                              "option name Threads type spin min 1 max 256 default 1",
                              "option name MultiPV type spin min 1 max 256 default 1",
                              "option name UCI_LimitStrength type check default false",
                              "option name UCI_Elo type spin min 1200 max 2200 default 2200",
                              "option name Use NNUE type check default true",
                              "option name EvalFile type string default <internal>",
                              "option name UCI_Chess960 type check default false",
                              "option name UCI_ShowWDL type check default false", "uciok"};
    std::string line;
    for (const char* want : expected) {
        ASSERT_TRUE(e.read_line(line, 3000));
        EXPECT_EQ(line, want);
    }
    // Ponder is set without a reply; Hash answers with one line giving the new size.
    e.send("setoption name Ponder value true");
    e.send("setoption name Hash value 64");
    std::string hash_line;
    ASSERT_TRUE(e.read_line(hash_line, 5000));
    EXPECT_EQ(hash_line, "info string hash table 64 MB");
    // An invalid check value and the misspelled "nome" are both ignored without output.
    e.send("setoption name OwnBook value maybe");
    e.send("setoption nome Ponder value true");
    ExpectSilentThenReady(e);
    // Commands are case-sensitive: "UCI" and "Go" are ignored like any unknown word.
    e.send("UCI");
    e.send("Go");
    e.send("xyzzy");
    ExpectSilentThenReady(e);
    e.send("quit");
    // quit writes a farewell line before the process exits.
    EXPECT_TRUE(e.wait_for("info string zemchess says: byebye~", 2000));
    EXPECT_EQ(e.wait_exit(1000), 0);
}

TEST(ProcessTest, PositionParseStates) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    // The unparsable "xyz" is skipped and e7e5 is still played, which gives the e6 en passant
    // square.
    e.send("position startpos moves e2e4 xyz e7e5");
    EXPECT_EQ(e.board_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 1");
    // "position" then "moves" plays on the current working position.
    e.send("position moves g1f3");
    EXPECT_EQ(e.board_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 1");
    // A four-field FEN ends at "moves": the clocks take their defaults and the moves are played.
    e.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - moves e2e4");
    // The engine echoes the parsed FEN with the default clocks "0 1"; lines_for drains the rest of
    // its output before the board is read.
    EXPECT_TRUE(e.wait_for("fen: 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 3000));
    e.lines_for(100);
    EXPECT_EQ(e.board_fen(), "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1");
    // Promotion text passes the syntax test; a king promotion does not.
    e.send("position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8k a7a8n");
    e.lines_for(200);
    EXPECT_EQ(e.board_fen(), "N3k3/8/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(e.quit(1000), 0);
}

TEST(ProcessTest, IllegalMovesAndInvalidPositionsAreRefused) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    // The second e2e4 is illegal: the error goes to standard error, and e7e5 after it is still
    // played.
    e.send("position startpos moves e2e4 e2e4 e7e5");
    std::string err;
    ASSERT_TRUE(e.read_err_line(err, 3000));
    EXPECT_EQ(err, "Error: illegal move e2e4");
    EXPECT_EQ(e.board_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 1");

    // Each invalid position leaves the board as it was, and its e1d1 is never tried.
    const char* bad_fens[] = {
        "8/8/8/8/8/8/8/8 w - - 0 1",               // no kings
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",         // the side not to move is in check
        "4k3/8/8/8/8/8/8/2K1K3 w - - 0 1",         // two white kings
    };
    for (const char* fen : bad_fens) {
        e.send(std::string("position fen ") + fen + " moves e1d1");
        ASSERT_TRUE(e.read_err_line(err, 3000)) << fen;
        EXPECT_EQ(err, "Error: invalid position");
        EXPECT_EQ(e.board_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 1");
    }
    EXPECT_TRUE(e.err_lines_for(200).empty());  // the moves after a refused position are dropped silently

    // Overlong tokens and fields are cut, never trusted.
    e.send("position fen " + std::string(5000, 'p') + " w " + std::string(3000, 'K') + " - 0 1");
    e.send(std::string(10000, 'x'));
    e.send("position startpos");
    EXPECT_EQ(e.board_fen(), kStart);
    EXPECT_EQ(e.quit(1000), 0);
}

TEST(ProcessTest, LongGameThroughPositionCommand) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    std::string cmd = "position startpos moves";
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // Knight moves out and back return to the start position every four plies; 1000 is a multiple
    // of 4, so e2e4 then gives the usual position after 1.e4.
    for (int ply = 0; ply < 1000; ++ply) cmd += std::string(" ") + cycle[ply % 4];
    cmd += " e2e4";
    e.send(cmd);
    EXPECT_EQ(e.board_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_TRUE(e.err_lines_for(100).empty());
    EXPECT_EQ(e.quit(1000), 0);
}

TEST(ProcessTest, PerftAndListings) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    std::vector<std::string> seen;
    e.send("perft 1");
    // The report is framed by a header and a footer; the node count is on its third line. Depth 2
    // gives 20 × 20 = 400.
    ASSERT_TRUE(e.wait_for("-------- Performance Testing depth = 1", 5000, &seen));
    EXPECT_EQ(seen.front(), "======== Performance Testing depth = 1 ========");
    EXPECT_EQ(seen[1], std::string(" position: ") + kStart);
    EXPECT_EQ(seen[2], " nodes = 20");
    EXPECT_EQ(seen[10], " nodes/second = 20");
    seen.clear();
    e.send("perft 2");
    ASSERT_TRUE(e.wait_for("-------- Performance Testing depth = 2", 5000, &seen));
    EXPECT_EQ(seen[2], " nodes = 400");
    // Arguments that are not numbers or are negative produce no output.
    e.send("perft x");
    e.send("perft -3");
    ExpectSilentThenReady(e);

    seen.clear();
    e.send("listallmoves");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", 3000, &seen));
    // One count line, one line for each of the 20 moves, then readyok: 22 lines.
    ASSERT_EQ(seen.size(), 22u);
    EXPECT_EQ(seen[0], "Number of moves: 20");
    EXPECT_EQ(seen[2], "Move: White Pwan at h2 moves to h4!");
    seen.clear();
    e.send("listcapmoves");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", 3000, &seen));
    // The start position has no captures, so only the count line comes before readyok.
    EXPECT_EQ(seen, (std::vector<std::string>{"Number of Capture moves: 0", "readyok"}));
    EXPECT_EQ(e.quit(1000), 0);
}

TEST(ProcessTest, ShowboardAndMoveUnitTest) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    std::vector<std::string> seen;
    e.send("showboard");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", 3000, &seen));
    // The king squares count a1 as 0: e1 = 0 × 8 + 4 = 4 and e8 = 7 × 8 + 4 = 60.
    ASSERT_GE(seen.size(), 22u);
    EXPECT_EQ(seen[0], "---Brisveld---");
    EXPECT_EQ(seen[3], "8  r n b q k b n r ");
    EXPECT_EQ(seen[11], "turn: white");
    EXPECT_EQ(seen[16], "enpass: -");
    EXPECT_EQ(seen[17], "white ksq: 4");
    EXPECT_EQ(seen[18], "black ksq: 60");
    EXPECT_EQ(seen[21], "Game moves number: 0");
    int piece_boards = 0, bit_boards = 0;
    for (auto& l : seen) {
        piece_boards += l.rfind("piece = ", 0) == 0;
        bit_boards += l == "  -------64BIT------";
    }
    EXPECT_EQ(piece_boards, 13);
    EXPECT_EQ(bit_boards, 3);

    seen.clear();
    e.send("moveunittest");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", 3000, &seen));
    // The first line, two of the pattern rows and the next section's header are checked at fixed
    // indices.
    EXPECT_EQ(seen[0], "Const moves:");
    EXPECT_EQ(seen[1], " ________ ________ ****____ ________");  // 0xF000
    EXPECT_EQ(seen[20], " ________ ________ ________ ________");  // 0
    EXPECT_EQ(seen[21], "Square move bits:");
    EXPECT_EQ(e.quit(1000), 0);
}

TEST(ProcessTest, EndOfInputEndsLikeQuit) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("isready");
    // Closing the engine's input has the same effect as quit: the same farewell line, then exit
    // status 0.
    e.close_input();
    EXPECT_TRUE(e.wait_for("info string zemchess says: byebye~", 2000));
    EXPECT_EQ(e.wait_exit(1000), 0);
}
