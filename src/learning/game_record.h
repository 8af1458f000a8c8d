// Self-play games as the data generator stores them, and the training positions they give.
//
// A file starts with the four bytes "ZGR1", then holds games one after another, all numbers
// little-endian:
//   u8  opening plies played from the start position to reach the start FEN
//   u8  length of the start FEN, then its characters
//   u16 number of plies N
//   N x (u16 move, i16 score): the move played and the search's score, in centipawns from the
//       mover's view (mates as the search's mate scores)
//   u8  result: 0 Black won, 1 draw, 2 White won
// A move packs from-square | to-square << 6 | promotion << 12 (0 none, 1 knight, 2 bishop,
// 3 rook, 4 queen); castling is the king's two-square step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct Position;

inline constexpr char kGameRecordMagic[4] = {'Z', 'G', 'R', '1'};

struct GamePly {
    uint16_t move;
    int16_t score;
};

struct GameRecord {
    int opening_plies = 0;
    std::string start_fen;
    std::vector<GamePly> plies;
    int result = 1;  // 0 Black won, 1 draw, 2 White won
};

uint16_t PackMove(unsigned move);
// The UCI text of a packed move ("e7e8q").
std::string PackedMoveText(uint16_t packed);

void WriteGameRecordHeader(std::FILE* out);
void WriteGame(std::FILE* out, const GameRecord& game);
// Checks the header; false when the file is not a game record file.
bool ReadGameRecordHeader(std::FILE* in);
// The next game; false at the end of the file, or with error set when a record is damaged.
bool ReadGame(std::FILE* in, GameRecord& game, std::string& error);

// A position kept for training: White's view of the score and result.
struct TrainingPosition {
    std::string fen;
    int score;
    double result;
};

// Replays a game and calls keep(position, score, result) for each position the trainer learns
// from, score and result from White's view: ply 16 or later, side to move not in check, the move
// played neither a capture nor a promotion, the score not a mate. False with error set when a
// move of the record is not legal.
bool ForEachKeptPosition(const GameRecord& game,
                         const std::function<void(const Position&, int score, double result)>& keep,
                         std::string& error);
// The kept positions as FEN text.
bool ExtractPositions(const GameRecord& game, std::vector<TrainingPosition>& out, std::string& error);

// Converts a game record file to text lines "FEN | score | result" (White's view) of the kept
// positions; returns how many were written, -1 with a reason on failure.
long long ConvertGames(const std::string& in, const std::string& out, std::string& error);

struct RecordCount {
    long long games = 0;
    long long positions = 0;  // kept by the filters
};
// Counts the games of a game record file and the positions they give; false with a reason when
// the file cannot be read or a record is damaged (count then holds the games before the damage).
bool CountGames(const std::string& path, RecordCount& count, std::string& error);
