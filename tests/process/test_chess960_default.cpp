// Chess960 through the real binary: the option, both FEN forms, castles as the king taking its
// own rook, Classic staying standard chess, and the standard signature with the option off.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine_process.h"

namespace {
// The default mode's bench signature in standard chess.
constexpr unsigned long long kBenchSignature = 1686086;
const char* const kBothRooksFar = "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1";
const char* const kCornerRooks = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";

// The error line a "position" command with one refused move gives.
std::string RefusalOf(EngineProcess& e, const std::string& command) {
    e.send(command);
    std::string err;
    return e.read_err_line(err, 3000) ? err : "";
}
}  // namespace

TEST(ProcessChess960Test, CastlesAreKingTakesRook) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("setoption name UCI_Chess960 value true");
    // The rook files and the outermost-rook letters name the same rights.
    e.send(std::string("position fen ") + kBothRooksFar);
    EXPECT_EQ(e.board_fen(), "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w KQkq - 0 1");
    // A king on g1 castling king side stays; the rook goes to f1.
    e.send(std::string("position fen ") + kBothRooksFar + " moves g1h1 g8h8");
    EXPECT_EQ(e.board_fen(), "1r3rk1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 0 1");
    EXPECT_TRUE(e.err_lines_for(100).empty());
    // The search writes its castle the same way.
    e.send("position fen 1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w KQkq - 0 1");
    e.send("go depth 2 searchmoves g1h1");
    std::string best;
    ASSERT_TRUE(e.wait_for("bestmove ", 5000, nullptr, &best));
    EXPECT_EQ(best.substr(0, 13), "bestmove g1h1");
    // The standard text is no castle here.
    EXPECT_EQ(RefusalOf(e, std::string("position fen ") + kCornerRooks + " moves e1g1"), "Error: illegal move e1g1");
    EXPECT_EQ(e.quit(), 0);
}

TEST(ProcessChess960Test, ClassicStaysStandardChess) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner_classic());
    e.send("setoption name UCI_Chess960 value true");
    EXPECT_EQ(RefusalOf(e, std::string("position fen ") + kCornerRooks + " moves e1g1 e8h8"),
              "Error: illegal move e8h8");
    e.lines_for(200);  // the board Classic prints for "position fen"
    EXPECT_EQ(e.board_fen(), "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b kq - 0 1");
    EXPECT_EQ(e.quit(), 0);
}

TEST(ProcessChess960Test, OptionOffKeepsTheStandardSignature) {
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("setoption name UCI_Chess960 value true");
    e.send("setoption name UCI_Chess960 value false");
    e.send("bench");
    std::string line;
    ASSERT_TRUE(e.wait_for("", 120000, nullptr, &line));
    std::istringstream in(line);
    unsigned long long nodes = 0;
    std::string word;
    in >> nodes >> word;
    EXPECT_EQ(word, "nodes");
    EXPECT_EQ(nodes, kBenchSignature);
    EXPECT_EQ(e.quit(), 0);
}
