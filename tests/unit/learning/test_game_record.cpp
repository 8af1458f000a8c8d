// Self-play game records: a written game reads back the same, damaged records are refused, and
// the load-time filters keep exactly the positions the trainer should learn from.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/move.h"
#include "search/score.h"
#include "test_support.h"
#include "learning/game_record.h"

namespace {
struct TempFile {
    TempFile() : path(::testing::TempDir() + "/game_record_" + std::to_string(++count) + ".zgr") {}
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
    static inline int count = 0;
};

GameRecord SampleGame() {
    GameRecord g;
    g.opening_plies = 14;
    // After 1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.c3 d6 5.d3 Nf6 6.h3 h6 7.a3 a6 (14 plies).
    g.start_fen = "r1bqk2r/1pp2pp1/p1np1n1p/2b1p3/2B1P3/P1PP1N1P/1P3PP1/RNBQK2R w KQkq - 0 1";
    // Plies 14..25: O-O, Nxe4, dxe4 (captures), then quiet moves, a mate score on a3-a5's
    // successor a4a5, and Qxe4 (a capture with a mate score).
    const char* moves[] = {"e1g1", "f6e4", "d3e4", "d8f6", "b2b4", "c5b6", "a3a4", "f6g6", "a4a5", "g6e4", "b1d2", "e4g6"};
    const int scores[] = {20, -15, 310, -300, 290, -295, 300, -305, MATE - 5, -(MATE - 6), 280, -270};
    for (int i = 0; i < 12; ++i) {
        const std::string t = moves[i];
        const int from = (t[0] - 'a') + 8 * (t[1] - '1'), to = (t[2] - 'a') + 8 * (t[3] - '1');
        g.plies.push_back({static_cast<uint16_t>(from | (to << 6)), static_cast<int16_t>(scores[i])});
    }
    g.result = 2;
    return g;
}

TEST(GameRecordTest, RoundTripAndDamagedRecords) {
    EnsureEngineTables();
    TempFile file;
    GameRecord game = SampleGame(), promoted;
    promoted.start_fen = "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1";
    promoted.plies = {{static_cast<uint16_t>(52 | (60 << 6) | (4 << 12)), -7}};  // e7e8q, a negative score
    promoted.result = 0;
    std::FILE* out = std::fopen(file.path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    WriteGameRecordHeader(out);
    WriteGame(out, game);
    WriteGame(out, promoted);
    std::fclose(out);

    std::FILE* in = std::fopen(file.path.c_str(), "rb");
    ASSERT_TRUE(ReadGameRecordHeader(in));
    GameRecord back;
    std::string error;
    for (const GameRecord* want : {&game, &promoted}) {
        ASSERT_TRUE(ReadGame(in, back, error)) << error;
        EXPECT_EQ(want->opening_plies, back.opening_plies);
        EXPECT_EQ(want->start_fen, back.start_fen);
        EXPECT_EQ(want->result, back.result);
        ASSERT_EQ(want->plies.size(), back.plies.size());
        for (size_t i = 0; i < back.plies.size(); ++i) {
            EXPECT_EQ(want->plies[i].move, back.plies[i].move);
            EXPECT_EQ(want->plies[i].score, back.plies[i].score);
        }
    }
    EXPECT_EQ(PackedMoveText(back.plies[0].move), "e7e8q");
    EXPECT_FALSE(ReadGame(in, back, error));
    EXPECT_TRUE(error.empty()) << "a clean end of file is no error";
    std::fclose(in);

    // Cut the file short inside the first game's moves: the reader says so.
    std::FILE* whole = std::fopen(file.path.c_str(), "rb");
    std::string bytes(4096, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), whole));
    std::fclose(whole);
    std::FILE* cut = std::fopen(file.path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, 4 + 2 + game.start_fen.size() + 2 + 10, cut);
    std::fclose(cut);
    in = std::fopen(file.path.c_str(), "rb");
    ASSERT_TRUE(ReadGameRecordHeader(in));
    EXPECT_FALSE(ReadGame(in, back, error));
    EXPECT_FALSE(error.empty());
    std::fclose(in);
    // A file of another kind has no header.
    cut = std::fopen(file.path.c_str(), "wb");
    std::fputs("r1bqk2r/... | 10 | 0.5\n", cut);
    std::fclose(cut);
    in = std::fopen(file.path.c_str(), "rb");
    EXPECT_FALSE(ReadGameRecordHeader(in));
    std::fclose(in);
}

TEST(GameRecordTest, FiltersKeepQuietLatePositionsWithoutMates) {
    EnsureEngineTables();
    const GameRecord game = SampleGame();
    std::vector<TrainingPosition> kept;
    std::string error;
    ASSERT_TRUE(ExtractPositions(game, kept, error)) << error;
    // Dropped: plies 14 and 15 (before ply 16), 15 and 16 (captures), 22 and 23 (mate scores).
    std::vector<std::string> fens;
    for (const TrainingPosition& p : kept) fens.push_back(p.fen);
    ASSERT_EQ(kept.size(), 7u) << ::testing::PrintToString(fens);
    // d8f6 at ply 17, Black to move: White's view of -300 is +300.
    EXPECT_EQ(kept[0].score, 300);
    EXPECT_EQ(kept[0].result, 1.0);
    EXPECT_NE(kept[0].fen.find(" b "), std::string::npos);
    EXPECT_EQ(kept[1].score, 290);  // b2b4, White to move
    EXPECT_EQ(kept[4].score, 305);  // f6g6
    EXPECT_EQ(kept.back().score, 270);  // e4g6 at ply 25, Black to move
}
}  // namespace
