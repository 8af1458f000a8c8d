// Static evaluation: tables, material and pawn summaries, draw recognition, exchange values,
// the positional terms and the whole score.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "eval/evaluation.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "eval/draw.h"
#include "eval/exchange.h"
#include "eval/pawn_cache.h"
#include "eval/tables.h"
#include "eval/weights.h"
#include "test_support.h"

namespace {
using namespace eval;
constexpr int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Records are large (undo stack), so tests keep them on the heap.
std::unique_ptr<Position> Board(const std::string& fen) {
    auto pos = std::make_unique<Position>();
    pos->set_fen(fen);
    return pos;
}

struct Summary {
    eval::MaterialInfo mat;
    eval::PawnInfo pawns;
};

Summary Summarise(Position& pos) {
    Summary s;
    eval::ComputeMaterial(&s.mat, &pos);
    eval::ComputePawnFiles(&pos);
    eval::ComputePawnInfo(&s.pawns, &pos);
    return s;
}

// Placement of a board through a square map, with the colours exchanged when asked.
std::string Placement(const Position& pos, int square_xor, bool swap_colours) {
    std::string out;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            int code = pos.board[(r * 8 + f) ^ square_xor];
            if (code == NoPiece) {
                ++empty;
                continue;
            }
            if (empty) out += static_cast<char>('0' + empty);
            empty = 0;
            if (swap_colours) code = code <= 6 ? code + 6 : code - 6;
            out += PieceChars[code];
        }
        if (empty) out += static_cast<char>('0' + empty);
        if (r) out += '/';
    }
    return out;
}

// Ranks flipped, colours exchanged, the other side to move, castling rights exchanged.
std::string ColourMirrorFen(const Position& pos) {
    std::string castling;
    if (pos.castling & BKCASTLE_FLAG) castling += 'K';
    if (pos.castling & BQCASTLE_FLAG) castling += 'Q';
    if (pos.castling & WKCASTLE_FLAG) castling += 'k';
    if (pos.castling & WQCASTLE_FLAG) castling += 'q';
    if (castling.empty()) castling = "-";
    return Placement(pos, 56, true) + (pos.turn == WHITECOLOR ? " b " : " w ") + castling + " -";
}

// Files flipped, same side to move, no castling rights.
std::string FileMirrorFen(const Position& pos) {
    return Placement(pos, 7, false) + (pos.turn == WHITECOLOR ? " w" : " b") + " - -";
}

class EvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureEngineTables(); }
};
}  // namespace

TEST_F(EvalTest, PieceSquareValuesFollowTheShapes) {
    struct Case {
        int piece;
        const char* square;
        int opening, endgame;
    };
    const Case cases[] = {
        {wPawn, "e4", 25, 0},     {wKnight, "d4", 15, 10}, {wKnight, "a8", -135, -40}, {wBishop, "d4", 8, 6},
        {wBishop, "e4", 8, 6},    {wKing, "g1", 50, -48},  {bKing, "g8", -50, 48},     {wRook, "a1", -6, 0},
        {wQueen, "d1", -5, -8},   {wBishop, "c1", -16, -9}, {bPawn, "d5", -25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.square);
        EXPECT_EQ(eval::PST(c.piece, sq(c.square), eval::Opening), c.opening);
        EXPECT_EQ(eval::PST(c.piece, sq(c.square), eval::Endgame), c.endgame);
    }
    for (int s = 0; s < 64; ++s)
        for (int stage = 0; stage < 2; ++stage) {
            EXPECT_EQ(eval::PST(NoPiece, s, stage), 0);
            for (int w = wPawn; w <= wKing; ++w) EXPECT_EQ(eval::PST(w + 6, s, stage), -eval::PST(w, s ^ 56, stage));
        }
}

TEST_F(EvalTest, RankMasksDistancesAndInterpolation) {
    EXPECT_EQ(eval::SquareDistance[sq("a1")][sq("h8")], 7);
    EXPECT_EQ(eval::SquareDistance[sq("e4")][sq("e4")], 0);
    EXPECT_EQ(eval::SquareDistance[sq("a1")][sq("b3")], 2);

    EXPECT_EQ(eval::MaskLowestRank[0], 7);
    EXPECT_EQ(eval::MaskHighestRank[0], 0);
    EXPECT_EQ(eval::MaskLowestRank[0x28], 3);
    EXPECT_EQ(eval::MaskHighestRank[0x28], 5);
    EXPECT_EQ(eval::MaskFlip[1], 128u);
    EXPECT_EQ(eval::MaskFlip[0x06], 0x60u);
    EXPECT_EQ(eval::MaskCount[255], 8);

    EXPECT_EQ(eval::RanksBelow[3], 0x07u);
    EXPECT_EQ(eval::RanksUpTo[3], 0x0Fu);
    EXPECT_EQ(eval::RanksAbove[3], 0xF0u);
    EXPECT_EQ(eval::RanksFrom[3], 0xF8u);
    EXPECT_EQ(eval::RanksAbove[7], 0u);
    EXPECT_EQ(eval::RanksNext2[1], 0x0Cu);
    EXPECT_EQ(eval::RanksNext3[6], 0x80u);  // ranks past 8 vanish
    EXPECT_EQ(eval::RanksNext1[7], 0u);
    for (int r = 8; r < 16; ++r) {
        EXPECT_EQ(eval::RankBit[r], 0u);
        EXPECT_EQ(eval::RanksBelow[r], 0u);
        EXPECT_EQ(eval::RankBonus[r], 0);
    }

    EXPECT_EQ(eval::quad(10, 70, 2), 10);
    EXPECT_EQ(eval::quad(10, 70, 4), 28);
    EXPECT_EQ(eval::quad(10, 70, 6), 70);
    EXPECT_EQ(eval::quad(10, 110, 3), 20);
}

TEST_F(EvalTest, MaterialSummary) {
    struct Case {
        const char* fen;
        int recogniser, flags, phase, opening, endgame, white_scale, black_scale, white_flags, black_flags;
    };
    const int K = eval::MatKingFlag, RP = eval::MatRookPawnFlag, B = eval::MatBishopFlag, N = eval::MatKnightFlag;
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 0, 0, 0, 0, 16, 16, K, K},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, 256, 0, 0, 2, 2, 0, 0},
        {"4k3/8/8/8/8/8/8/3NK3 w - -", 0, 0, 245, 325, 325, 0, 2, 0, 0},
        {"4k3/4p3/8/8/8/8/8/2NNK3 w - -", 0, 0, 235, 570, 560, 1, 8, 0, RP | B},
        {"4k3/8/8/8/8/8/8/2NNK3 w - -", 0, 0, 235, 650, 650, 0, 2, 0, 0},
        {"3rk3/8/8/8/8/8/8/3RK3 w - -", MAT_KRKR, 0, 213, 0, 0, 0, 0, 0, 0},
        {"3qk3/8/8/8/8/8/8/3QK3 w - -", MAT_KQKQ, 0, 171, 0, 0, 0, 0, 0, 0},
        // Fourteen queens: the phase stays at 0 instead of going negative.
        {"qqqqkqqq/8/8/8/8/8/8/QQQQKQQQ w - -", 0, 0, 0, 0, 0, 16, 16, K, K},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - -", 0, 0, 235, 700, 700, 16, 2, 0, 0},
        {"4kb2/2p5/8/8/8/8/3P4/2B1K3 w - -", 0, eval::DrawBishopFlag, 235, 0, 0, 4, 4, RP | B, RP | B},
        {"4k3/8/8/8/8/8/1P6/2N1K3 b - -", MAT_KNPK, 0, 245, 405, 415, 16, 2, 0, 0},
        {"8/8/8/8/8/8/P7/K5rk w - -", MAT_KPKR, 0, 235, -420, -410, 8, 16, RP | B, 0},
        {"8/8/8/8/8/8/P7/K5nk w - -", MAT_KPKN, 0, 245, -245, -235, 8, 0, RP | B, 0},
        {"8/8/8/8/8/8/1P6/KN3qrk w - -", 0, 0, 181, -1095, -1085, 4, 16, N | K, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto pos = Board(c.fen);
        eval::MaterialInfo m;
        eval::ComputeMaterial(&m, pos.get());
        EXPECT_EQ(m.recogniser, c.recogniser);
        EXPECT_EQ(m.flags, c.flags);
        EXPECT_EQ(m.phase, c.phase);
        EXPECT_EQ(m.opening, c.opening);
        EXPECT_EQ(m.endgame, c.endgame);
        EXPECT_EQ(m.draw_scale[WHITECOLOR], c.white_scale);
        EXPECT_EQ(m.draw_scale[BLACKCOLOR], c.black_scale);
        EXPECT_EQ(m.colour_flags[WHITECOLOR], c.white_flags);
        EXPECT_EQ(m.colour_flags[BLACKCOLOR], c.black_flags);
    }
}

TEST_F(EvalTest, PawnStructure) {
    struct Case {
        const char* fen;
        int opening, endgame, passed_white, passed_black, flags_white, flags_black;
        int lone_white, lone_black;
    };
    const int none = NO_LONE_PAWN;
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 0, 0, 0, 1, 1, none, none},
        // a3 is doubled (-10/-20) and open-isolated (-20/-20); a2 isolated behind it (-10/-20).
        {"4k3/8/8/8/8/P7/P7/4K3 w - -", -40, -60, 0x01, 0, 1, 0, sq("a3"), none},
        // Files a and h are no neighbours of each other: both pawns isolated and passed.
        {"4k3/8/8/8/8/7P/P7/4K3 w - -", -40, -40, 0x81, 0, 1, 0, none, none},
        // e3 is backward on an open file (f5 controls e4's neighbour square); d4 passed;
        // f5 isolated on an open file.
        {"4k3/8/8/5p2/3P4/4P3/8/4K3 w - -", 4, 10, 0x08, 0, 0, 0, none, none},
        // d4 is a candidate (c3 supports it, e6 alone opposes); c3 passed; e6 isolated.
        {"4k3/8/4p3/8/3P4/2P5/8/4K3 w - -", 30, 40, 0x04, 0, 0, 0, none, none},
        // A lone black pawn file with no white pawn beside it ahead: its front pawn is kept.
        {"4k3/3p4/8/3p4/8/8/8/4K3 b - -", 40, 60, 0, 0x08, 0, 1, none, sq("d5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto pos = Board(c.fen);
        const Summary s = Summarise(*pos);
        EXPECT_EQ(s.pawns.opening, c.opening);
        EXPECT_EQ(s.pawns.endgame, c.endgame);
        EXPECT_EQ(s.pawns.passed_files[WHITECOLOR], c.passed_white);
        EXPECT_EQ(s.pawns.passed_files[BLACKCOLOR], c.passed_black);
        EXPECT_EQ(s.pawns.pawn_flags[WHITECOLOR], c.flags_white);
        EXPECT_EQ(s.pawns.pawn_flags[BLACKCOLOR], c.flags_black);
        EXPECT_EQ(s.pawns.lone_file_pawn[WHITECOLOR], c.lone_white);
        EXPECT_EQ(s.pawns.lone_file_pawn[BLACKCOLOR], c.lone_black);
    }
    auto pos = Board("4k3/8/8/8/8/8/P6P/4K3 w - -");
    Summarise(*pos);
    EXPECT_EQ(pos->pawn_file_bits[WHITECOLOR][0], 0x02);
    for (int f = 8; f < 16; ++f) EXPECT_EQ(pos->pawn_file_bits[WHITECOLOR][f], 0);
}

TEST_F(EvalTest, DrawRecognition) {
    struct Case {
        const char* fen;
        int white_scale, black_scale;  // -1: as the material summary left it
    };
    const Case cases[] = {
        // Rook pawn with the defending king in front of it and no bishop for the corner.
        {"7k/8/8/7P/8/8/8/7K w - -", 0, -1},
        {"1k6/P7/8/8/8/8/8/N3K3 w - -", 1, 1},
        {"6k1/7P/8/8/8/8/8/N3K3 w - -", 1, 1},
        {"4k3/8/8/8/8/8/p7/1K2n3 b - -", 1, 1},
        {"1k6/8/P7/8/8/8/8/N3K3 w - -", -1, -1},
        // The rook pawn's king stands on the pawn's front square: no draw.
        {"8/K7/P7/8/8/8/8/r6k w - -", -1, -1},
        {"8/3K4/2P5/8/8/8/8/r6k w - -", 1, 1},
        {"k4b2/8/8/3P4/8/8/8/2B4K w - -", -1, -1},
        {"k4b2/8/8/3P4/8/8/8/3B3K w - -", 1, 1},
        {"8/8/8/3P4/8/b7/8/K6k w - -", 1, 1},
        {"8/8/8/2KP4/8/b7/8/7k w - -", -1, -1},
        {"8/8/8/3P1n2/8/8/8/K6k w - -", 1, 1},
        // On the rook file the knight guarding only the corner square does not stop the pawn.
        {"8/8/1n6/P7/8/8/8/K6k w - -", -1, -1},
        {"1K6/P7/8/8/8/8/8/q6k w - -", 1, 1},
        {"Q6K/8/8/8/8/8/p7/1k6 b - -", 1, 1},
        {"K7/P7/2k5/8/8/8/8/q7 w - -", -1, -1},
        {"2k5/8/8/2P5/8/8/8/K3R2r w - -", 1, 1},
        {"2k5/8/8/2P5/8/8/8/r3R2K w - -", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto pos = Board(c.fen);
        const Summary s = Summarise(*pos);
        int scale[2] = {s.mat.draw_scale[WHITECOLOR], s.mat.draw_scale[BLACKCOLOR]};
        eval::ApplyDrawRecognisers(pos.get(), &s.mat, &s.pawns, scale);
        EXPECT_EQ(scale[WHITECOLOR], c.white_scale < 0 ? s.mat.draw_scale[WHITECOLOR] : c.white_scale);
        EXPECT_EQ(scale[BLACKCOLOR], c.black_scale < 0 ? s.mat.draw_scale[BLACKCOLOR] : c.black_scale);
    }
}

TEST_F(EvalTest, ExchangeValueOfMoves) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
    };
    const Case cases[] = {
        {"4k3/8/8/3n4/8/8/8/3RK3 w - -", "d1d5", 325},
        {"4k3/8/3p4/8/4P3/8/8/4K3 w - -", "e4e5", -100},
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - -", "e4d5", 225},
        // The rook behind joins the exchange once the front rook has gone.
        {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - -", "d2d5", 500},
        {"3rk3/8/8/3r4/8/8/3R4/4K3 w - -", "d2d5", 0},
        // The king may not recapture onto a square the bishop still covers.
        {"4k3/5p2/8/7Q/2B5/8/8/4K3 w - -", "h5f7", 100},
        {"4k3/5p2/8/7Q/8/8/8/4K3 w - -", "h5f7", -900},
        // A pushed passer: the rook behind it answers the recapture.
        {"4r1k1/8/4P3/8/8/8/8/K7 w - -", "e6e7", -100},
        {"4r1k1/8/4P3/8/8/8/8/K3R3 w - -", "e6e7", 0},
        {"6k1/4P3/8/8/8/8/8/K7 w - -", "e7e8q", 900},
        {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        auto pos = Board(c.fen);
        EXPECT_EQ(eval::ExchangeValue(ParseUciMove(c.move, *pos), pos.get()), c.value);
    }
    auto pos = Board("4r1k1/8/4P3/8/8/8/8/K3R3 w - -");
    EXPECT_TRUE(eval::IsFreePasser(*pos, sq("e6"), WHITECOLOR));
    pos = Board("4r1k1/8/4P3/8/8/8/8/K7 w - -");
    EXPECT_FALSE(eval::IsFreePasser(*pos, sq("e6"), WHITECOLOR));
}

TEST_F(EvalTest, RookFileTerms) {
    struct Case {
        const char* fen;
        const char* rook;
        int opening, endgame;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/Q3RK2 w - -", "e1", 30, 10},
        {"4k3/8/8/8/4P3/8/8/Q3RK2 w - -", "e1", -10, -10},
        {"4k3/4p3/8/8/8/8/8/Q3RK2 w - -", "e1", 20, 0},
        {"4k3/8/8/8/8/8/8/Q2R1K2 w - -", "d1", 20, 10},
        // Without a queen White does not threaten the king: no king-file bonus.
        {"4k3/8/8/8/8/8/8/B3RK2 w - -", "e1", 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto pos = Board(c.fen);
        const Summary s = Summarise(*pos);
        int op = 0, eg = 0;
        eval::RookFileBonus(*pos, s.mat, sq(c.rook), WHITECOLOR, &op, &eg);
        EXPECT_EQ(op, c.opening);
        EXPECT_EQ(eg, c.endgame);
    }
}

TEST_F(EvalTest, ActivityAndKingSafety) {
    struct Case {
        const char* fen;
        int opening, endgame;
    };
    const Case pieces[] = {
        {"4k3/8/8/8/8/8/8/N3K3 w - -", -8, -8},
        // The enemy pawn on c3 counts as a square, the own king on e1 does not.
        {"4k3/8/8/8/8/2p5/8/B3K3 w - -", -20, -20},
        {"4k3/8/8/8/8/8/8/3QK3 w - -", 4, 8},
        // Mobility 14, open file, and the seventh rank with the king on the eighth.
        {"4k3/R7/8/8/8/8/8/4K3 w - -", 44, 78},
    };
    for (const Case& c : pieces) {
        SCOPED_TRACE(c.fen);
        auto pos = Board(c.fen);
        const Summary s = Summarise(*pos);
        int op = 0, eg = 0;
        eval::EvalPieces(*pos, s.mat, s.pawns, &op, &eg);
        EXPECT_EQ(op, c.opening);
        EXPECT_EQ(eg, c.endgame);
    }

    // Queen (4 units) and knight (1) reach the zone: 5 x 20 x 128 / 256 = 50. Shelter: g3 is one
    // rank up (11, twice), h4 storms (30); castling queen side would be worse, so 52 stays.
    auto pos = Board("r3k3/8/8/8/3q2np/6P1/5P1P/3Q2K1 w KQ -");
    const Summary s = Summarise(*pos);
    EXPECT_EQ(eval::ShelterPenalty(*pos, sq("g1"), WHITECOLOR), 52);
    EXPECT_EQ(eval::ShelterPenalty(*pos, sq("b1"), WHITECOLOR), 144);
    int op = 0, eg = 0;
    eval::EvalKingSafety(*pos, s.mat, &op, &eg);
    EXPECT_EQ(op, -102);
    EXPECT_EQ(eg, 0);
}

TEST_F(EvalTest, PatternsAndPassers) {
    struct Case {
        const char* fen;
        int opening, endgame;
    };
    const Case patterns[] = {
        {"4k3/B7/1p6/8/8/8/8/4K3 w - -", -100, -100},
        {"4k3/8/8/8/6P1/7b/8/4K3 w - -", 50, 50},
        {"4k3/8/8/8/8/3N4/3P4/2B1K3 w - -", -50, 0},
        {"4k3/8/8/8/8/8/8/5RKR w - -", -50, 0},
        {"1k6/r7/8/8/8/8/8/4K3 w - -", 50, 0},
    };
    for (const Case& c : patterns) {
        SCOPED_TRACE(c.fen);
        auto pos = Board(c.fen);
        int op = 0, eg = 0;
        eval::EvalPatterns(*pos, &op, &eg);
        EXPECT_EQ(op, c.opening);
        EXPECT_EQ(eg, c.endgame);
    }

    const Case passers[] = {
        // Out of the black king's reach: unstoppable.
        {"8/8/8/P7/8/8/8/K6k w - -", 28, 331},
        // The black king guards the front square: neither unstoppable nor free.
        {"8/1k6/8/P7/8/8/8/K7 w - -", 28, 55},
        // A pawn on its promotion rank takes the fixed parts only.
        {"P7/8/8/8/8/8/8/K6k w - -", 10, 20},
    };
    for (const Case& c : passers) {
        SCOPED_TRACE(c.fen);
        auto pos = Board(c.fen);
        const Summary s = Summarise(*pos);
        int op = 0, eg = 0;
        eval::EvalPassedPawns(*pos, s.pawns, &op, &eg);
        EXPECT_EQ(op, c.opening);
        EXPECT_EQ(eg, c.endgame);
    }
}

TEST_F(EvalTest, KnownScores) {
    auto start = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(eval::EvaluateUncached(*start), 0);
    start = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
    EXPECT_EQ(eval::EvaluateUncached(*start), 0);
    for (const char* fen : {"4k3/8/8/8/8/8/8/3NK3 w - -", "4k3/8/8/8/8/8/8/3NK3 b - -", "7k/8/8/7P/8/8/8/7K w - -",
                            "r6k/8/8/8/8/8/8/4K2R w - -", "3qk3/8/8/8/8/8/8/Q3K3 b - -"}) {
        auto pos = Board(fen);
        EXPECT_EQ(eval::EvaluateUncached(*pos), 0) << fen;
    }
    // Opening 500 - 6 + 16 = 510, endgame 500 + 22 = 522, phase 235:
    // (21 x 510 + 235 x 522) / 256 = 521, for the side to move.
    auto up = Board("4k3/8/8/8/8/8/8/R3K3 w - -");
    EXPECT_EQ(eval::EvaluateUncached(*up), 521);
    up = Board("4k3/8/8/8/8/8/8/R3K3 b - -");
    EXPECT_EQ(eval::EvaluateUncached(*up), -521);
    EXPECT_EQ(up->pst_opening, eval::PST(wRook, sq("a1"), 0) + eval::PST(wKing, sq("e1"), 0) +
                                   eval::PST(bKing, sq("e8"), 0));
}

TEST_F(EvalTest, StrangeBoardsStayInRange) {
    for (const char* fen : {"8/8/8/8/8/8/8/8 w - -", "8/8/8/8/8/8/8/8 b - -", "4k3/8/8/8/8/8/PPPP4/8 w - -",
                            "QQQQQQQQ/QQQQQQQQ/8/8/8/8/qqqqqqqq/qqqqqqqq w - -",
                            "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq b - -",
                            "KKKKKKKK/8/8/8/8/8/8/kkkkkkkk w - -", "P6P/1k6/8/8/8/8/1K6/p6p w - -",
                            "NNNNNNNN/NNNNNNNN/NNNNNNNN/NNNNkNNN/nnnnKnnn/nnnnnnnn/nnnnnnnn/nnnnnnnn w - -",
                            "k7/8/8/8/8/8/8/7K w - -", "4k3/8/8/8/8/8/8/RR2K3 w - -", "1k6/P7/8/8/8/8/8/N7 w - -"}) {
        auto pos = Board(fen);
        const int score = eval::EvaluateUncached(*pos);
        EXPECT_GE(score, -eval::ValueEvalInf) << fen;
        EXPECT_LE(score, eval::ValueEvalInf) << fen;
    }
}

namespace {
// Visits pos and every legal line below it to depth plies; a visit returning false stops the walk
// below that node.
template <class Visit>
void WalkTree(Position& pos, int depth, Visit& visit) {
    if (!visit(pos) || depth == 0) return;
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    const int us = pos.turn;
    for (int i = 0; i < list.count; ++i) {
        DoMove(pos, list.entries[i].move);
        if (!pos.in_check(us)) WalkTree(pos, depth - 1, visit);
        UndoMove(pos);
    }
}

struct SymmetryWalk {
    std::unique_ptr<Position> mirror = std::make_unique<Position>();
    std::unique_ptr<Position> plain = std::make_unique<Position>();
    long checked = 0;
    int failures = 0;

    bool operator()(Position& pos) {
        ++checked;
        const int score = eval::EvaluateUncached(pos);
        EXPECT_TRUE(score >= -eval::ValueEvalInf && score <= eval::ValueEvalInf) << pos.fen() << ": " << score;

        mirror->set_fen(ColourMirrorFen(pos));
        const int colour_score = eval::EvaluateUncached(*mirror);
        plain->copy_from(pos);
        plain->castling = 0;
        const int plain_score = eval::EvaluateUncached(*plain);
        mirror->set_fen(FileMirrorFen(pos));
        const int file_score = eval::EvaluateUncached(*mirror);
        if (colour_score != score || file_score != plain_score) {
            ADD_FAILURE() << pos.fen() << ": " << score << " colour mirror " << colour_score << "; without castling "
                          << plain_score << " file mirror " << file_score;
            ++failures;
        }
        return failures < 5;
    }
};

// The perft suite and endings that reach the passer, recogniser and exchange code that
// middlegames rarely do.
std::vector<std::string> WalkRoots() {
    std::vector<std::string> roots;
    for (const PerftCase& c : LoadPerftSuite()) roots.push_back(c.fen);
    for (const char* fen : {"8/8/8/3P1n2/8/2k5/8/K7 w - -", "2k5/8/8/2P5/8/8/8/K3R2r w - -",
                            "k4b2/8/8/3P4/8/8/8/3B3K w - -", "1K6/P7/8/8/8/8/8/q6k b - -", "8/5k2/8/2P5/5P2/8/8/6K1 w - -",
                            "r3k3/1p3p2/8/P2P4/8/6p1/5P2/R3K3 w - -", "6k1/5ppp/8/8/8/8/PPP5/1K1R4 b - -",
                            "4k3/P7/8/8/8/8/8/4K3 w - -", "2kr4/ppp5/8/8/8/8/5PPP/4R1K1 w - -"})
        roots.push_back(fen);
    return roots;
}
}  // namespace

// Every term is colour-symmetric; every term but castling (the shelter of the castling squares)
// is also file-symmetric, including the piece-square and pattern tables.
TEST_F(EvalTest, SymmetricOverTreeWalks) {
    const std::vector<std::string> roots = WalkRoots();
    ASSERT_GE(roots.size(), 14u);

    SymmetryWalk walk;
    auto pos = std::make_unique<Position>();
    for (const std::string& root : roots) {
        pos->set_fen(root);
        ASSERT_TRUE(PositionIsPlayable(*pos)) << root;
        WalkTree(*pos, 3, walk);
    }
    EXPECT_GT(walk.checked, 1000);
}

namespace {
// Masks the pawn pass must overwrite; a mask left behind would change the rook, shelter, storm
// and passer terms that read them.
void Scribble(Position& pos) {
    for (auto& colour : pos.pawn_file_bits)
        for (int& bits : colour) bits = 0xA5;
}

bool SameFileBits(const Position& a, const int (&bits)[2][16]) {
    return std::memcmp(a.pawn_file_bits, bits, sizeof bits) == 0;
}

bool SamePawnInfo(const eval::PawnInfo& a, const eval::PawnInfo& b) {
    for (int c = 0; c < 2; ++c)
        if (a.pawn_flags[c] != b.pawn_flags[c] || a.passed_files[c] != b.passed_files[c] ||
            a.lone_file_pawn[c] != b.lone_file_pawn[c])
            return false;
    return a.opening == b.opening && a.endgame == b.endgame;
}

// At each node: the fresh pawn summary and score, then the cached summary and the cached score,
// each after scribbling over the scratch the cache must restore.
struct PawnCacheWalk {
    eval::PawnCache& cache;
    long hits = 0, misses = 0;
    int failures = 0;

    bool operator()(Position& pos) {
        eval::ComputePawnFiles(&pos);
        eval::PawnInfo want;
        eval::ComputePawnInfo(&want, &pos);
        int want_bits[2][16];
        std::memcpy(want_bits, pos.pawn_file_bits, sizeof want_bits);
        const int want_score = eval::EvaluateUncached(pos);

        Scribble(pos);
        eval::PawnInfo got;
        ++(eval::ProbePawnCache(cache, pos, &got) ? hits : misses);
        const bool probe_ok = SamePawnInfo(got, want) && SameFileBits(pos, want_bits);
        Scribble(pos);
        const int score = eval::Evaluate(pos, cache);
        if (!probe_ok || score != want_score || !SameFileBits(pos, want_bits)) {
            ADD_FAILURE() << pos.fen() << ": fresh " << want_score << ", cached " << score
                          << (probe_ok ? "" : ", cached pawn summary differs");
            ++failures;
        }
        return failures < 5;
    }
};

std::string PawnsAndKings(U64 white, U64 black) {
    std::string out;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            const int s = r * 8 + f;
            const char c = (white & BIT64[s]) ? 'P' : (black & BIT64[s]) ? 'p' : s == sq("e1") ? 'K' : s == sq("e8") ? 'k' : 0;
            if (!c) {
                ++empty;
                continue;
            }
            if (empty) out += static_cast<char>('0' + empty);
            empty = 0;
            out += c;
        }
        if (empty) out += static_cast<char>('0' + empty);
        if (r) out += '/';
    }
    return out + " w - -";
}
}  // namespace

// Two threads walk the same trees in opposite orders, each through its own table, so every
// structure is met both fresh and again under other pieces, kings and side to move.
TEST_F(EvalTest, PawnCacheGivesTheFreshScoreOverTreeWalks) {
    const std::vector<std::string> roots = WalkRoots();
    // Each thread owns its cache.
    auto caches = std::make_unique<eval::PawnCache[]>(2);
    PawnCacheWalk walks[2] = {PawnCacheWalk{caches[0]}, PawnCacheWalk{caches[1]}};
    auto run = [&](PawnCacheWalk& walk, bool reversed) {
        auto pos = std::make_unique<Position>();
        for (size_t i = 0; i < roots.size(); ++i) {
            pos->set_fen(roots[reversed ? roots.size() - 1 - i : i]);
            WalkTree(*pos, 3, walk);
        }
    };
    std::thread other(run, std::ref(walks[1]), true);
    run(walks[0], false);
    other.join();
    // Thousands of structures share the slots, and most nodes repeat a structure already met.
    for (const PawnCacheWalk& walk : walks) {
        EXPECT_GT(walk.misses, 1000);
        EXPECT_GT(walk.hits, 10 * walk.misses);
    }
}

// Structures that share a slot replace each other and are never taken for each other, whichever
// colour's pawns tell them apart.
TEST_F(EvalTest, PawnStructuresSharingASlotStayApart) {
    // One side's pawns on two ranks chosen by the bits of n, the other side's eight fixed.
    struct Family {
        const char* name;
        U64 (*white)(unsigned n);
        U64 (*black)(unsigned n);
    };
    const Family families[] = {
        {"White's pawns differ", [](unsigned n) { return static_cast<U64>(n) << 8; },
         [](unsigned) { return 0x00FF000000000000ULL; }},
        {"Black's pawns differ", [](unsigned) { return 0x000000000000FF00ULL; },
         [](unsigned n) { return static_cast<U64>(n) << 40; }},
    };
    auto cache = std::make_unique<eval::PawnCache>();
    for (const Family& fam : families) {
        SCOPED_TRACE(fam.name);
        const unsigned slot = eval::PawnCacheSlot(fam.white(1), fam.black(1));
        unsigned twin = 0;
        for (unsigned n = 2; n < 0x10000 && twin == 0; ++n)
            if (eval::PawnCacheSlot(fam.white(n), fam.black(n)) == slot) twin = n;
        ASSERT_NE(twin, 0u);

        auto a = Board(PawnsAndKings(fam.white(1), fam.black(1)));
        auto b = Board(PawnsAndKings(fam.white(twin), fam.black(twin)));
        for (Position* pos : {a.get(), b.get(), a.get(), b.get()}) {
            SCOPED_TRACE(pos->fen());
            PawnCacheWalk check{*cache};
            check(*pos);
            EXPECT_EQ(check.misses, 1);
            EXPECT_EQ(check.failures, 0);
        }
        PawnCacheWalk again{*cache};
        again(*b);
        EXPECT_EQ(again.hits, 1);
    }
}
