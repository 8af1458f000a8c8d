// Whole games between two engine processes in the default mode, at full and at limited strength.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "engine_process.h"
#include "test_support.h"

namespace {
// Two engine processes play a whole game in the default mode, each with its options, on a clock
// kept here: every move legal, no clock runs out.
void PlayGame(const std::vector<std::string> (&options)[2], long long base, const long long inc) {
    // The position below is static, so it keeps the previous game's state between calls; set_start
    // resets it for each game.
    EnsureEngineTables();
    EngineProcess white, black;
    ASSERT_TRUE(white.read_banner());
    ASSERT_TRUE(black.read_banner());
    EngineProcess* side[2] = {&white, &black};
    // Options go to each engine before any position or go, so both play with their own settings
    // from the first move.
    for (int c = 0; c < 2; ++c)
        for (const std::string& o : options[c]) side[c]->send("setoption name " + o);
    static Position pos;
    pos.set_start();
    std::string moves;
    long long clock[2] = {base, base};
    // Counts how often each position key has been seen; the third sighting of a key ends the game
    // as a repetition.
    std::map<std::string, int> seen_positions;
#ifdef ZEM_SANITIZED
    // Sanitized builds cut the game at 40 plies instead of 200; reaching the cap leaves the result
    // at "ply cap" and is not a failure.
    const int ply_cap = 40;
#else
    const int ply_cap = 200;
#endif
    std::string result = "ply cap";
    for (int ply = 0; ply < ply_cap; ++ply) {
        MoveList list;
        GenerateMoves(pos.turn, pos, list);
        // A generated move counts as legal only if, once made, the side that just moved (now
        // pos.turn ^ 1) is not in check; each move is undone before the next.
        int legal = 0;
        for (int i = 0; i < list.count; ++i) {
            DoMove(pos, list.entries[i].move);
            legal += !pos.in_check(pos.turn ^ 1);
            UndoMove(pos);
        }
        if (legal == 0) {
            result = pos.in_check(pos.turn) ? "checkmate" : "stalemate";
            break;
        }
        // A halfmove clock of 100 plies is fifty moves by each side without a capture or pawn
        // move.
        if (pos.halfmove_clock >= 100) {
            result = "fifty moves";
            break;
        }
        std::string key = pos.fen();
        // The last four characters of the FEN are dropped before the key is counted.
        if (++seen_positions[key.substr(0, key.size() - 4)] >= 3) {
            result = "repetition";
            break;
        }
        // pos.turn indexes side[], so 0 is the white process and 1 the black one.
        EngineProcess& e = *side[pos.turn];
        // Each turn the mover gets the whole game again as the start position plus every move
        // played so far.
        e.send("position startpos" + (moves.empty() ? "" : " moves" + moves));
        const long long t0 = EngineProcess::now();
        // Both clocks are sent as this loop tracks them, not as the engine tracks them.
        e.send("go wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]) + " winc " +
               std::to_string(inc) + " binc " + std::to_string(inc));
        std::string best;
        // The wait allows the mover's remaining clock plus one second; with 2000 ms left, the
        // limit is 3000 ms.
        ASSERT_TRUE(e.wait_for("bestmove ", static_cast<int>(clock[pos.turn]) + 1000, nullptr, &best))
            << "no move at ply " << ply;
        // The wall time from go to bestmove is charged to the mover. The clock must stay positive,
        // and only then is the increment added: 2000 - 300 = 1700, then + 50 = 1750.
        const long long spent = EngineProcess::now() - t0;
        clock[pos.turn] -= spent;
        ASSERT_GT(clock[pos.turn], 0) << "out of time at ply " << ply;
        clock[pos.turn] += inc;
        // "bestmove X" or "bestmove X ponder Y".
        const std::string move = best.substr(9, best.find(' ', 9) == std::string::npos ? std::string::npos : best.find(' ', 9) - 9);
        const int mover = pos.turn;
        ASSERT_TRUE(PlayUciMove(pos, move)) << "illegal " << move << " at ply " << ply << " in " << moves;
        pos.trim_undo_stack();
        // A played move must hand the turn to the other side.
        EXPECT_EQ(pos.turn, mover ^ 1);
        moves += " " + move;
    }
    std::printf("game over (%s): %s\n", result.c_str(), moves.c_str());
    // Each process is told to quit and must exit with status 0 within two seconds.
    white.send("quit");
    black.send("quit");
    EXPECT_EQ(white.wait_exit(2000), 0);
    EXPECT_EQ(black.wait_exit(2000), 0);
}
}  // namespace

TEST(GameTest, TwoEnginesPlayALegalGameWithinTheClock) {
    const std::vector<std::string> options[2] = {{}, {}};
    // Full strength for both sides on 2000 ms plus 50 ms a move.
    PlayGame(options, 2000, 50);
}

// Limited strength answers fast and legally at every level, on a fast clock.
TEST(GameTest, LimitedStrengthLevelsPlayLegalGamesWithinTheClock) {
    const std::vector<std::string> weakest[2] = {{"UCI_LimitStrength value true", "UCI_Elo value 1200"},
                                                 {"UCI_LimitStrength value true", "UCI_Elo value 1700"}};
    // One game pairs the lowest Elo setting with a middle one; the next pairs the highest with
    // another middle one. Both games use 1000 ms plus 10 ms a move.
    PlayGame(weakest, 1000, 10);
    const std::vector<std::string> strongest[2] = {{"UCI_LimitStrength value true", "UCI_Elo value 2200"},
                                                   {"UCI_LimitStrength value true", "UCI_Elo value 2000"}};
    PlayGame(strongest, 1000, 10);
}
