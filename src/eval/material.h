// Material and pawn summaries that every evaluation recomputes from the position.
#pragma once

#include <cstdint>

// Recognised material configurations: White's men before the second K, Black's after it.
enum ZevorRecogniser : uint8_t {
    MAT_NONE = 0,
    MAT_KQKQ = 8,
    MAT_KQKP = 9,
    MAT_KPKQ = 10,
    MAT_KRKR = 11,
    MAT_KRKP = 12,
    MAT_KPKR = 13,
    MAT_KBKP = 15,
    MAT_KPKB = 16,
    MAT_KNKP = 20,
    MAT_KPKN = 21,
    MAT_KNPK = 22,
    MAT_KKNP = 23,
    MAT_KRPKR = 24,
    MAT_KRKRP = 25,
    MAT_KBPKB = 26,
    MAT_KBKBP = 27,
};

struct ZevorMaterialInfo_t {
    uint8_t recogniser;
    uint8_t flags;            // DrawBishopFlag
    uint8_t colour_flags[2];  // MatRookPawnFlag, MatBishopFlag, MatKnightFlag, MatKingFlag
    uint8_t draw_scale[2];    // sixteenths; 0 = that side cannot win
    int16_t phase;            // 0 = all pieces on the board, 256 = none
    int16_t opening;          // White minus Black
    int16_t endgame;
};

inline constexpr uint8_t NO_LONE_PAWN = 255;

struct ZevorPawnInfo_t {
    int16_t opening;  // White minus Black
    int16_t endgame;
    uint8_t pawn_flags[2];      // BackRankFlag
    uint8_t passed_files[2];    // bit f: a passed pawn on file f
    uint8_t lone_file_pawn[2];  // square, or NO_LONE_PAWN
};
