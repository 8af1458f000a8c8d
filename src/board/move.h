// The 32-bit move word, its tables and its UCI notation.
#pragma once

#include <array>
#include <string>

#include "board/move_word.h"
#include "board/position.h"

// The zero word has no flags and from and to both equal 0; ParseUciMove returns it for rejected
// text.
inline constexpr unsigned int NULL_MOVE = 0x00000000;
// These are hand-packed words in the move_word.h layout.
inline constexpr unsigned int WKCASTLE_MOVE = 0x00406184;
inline constexpr unsigned int WQCASTLE_MOVE = 0x00806084;
inline constexpr unsigned int BKCASTLE_MOVE = 0x0100cfbc;
inline constexpr unsigned int BQCASTLE_MOVE = 0x0200cebc;

// The ids index CASTLE_BITS and ParseUciMove's castle cases; 0 means no castle.
inline constexpr int NOCASTLE_ID = 0, WKCASTLE_ID = 1, WQCASTLE_ID = 2, BKCASTLE_ID = 3, BQCASTLE_ID = 4;
inline constexpr unsigned int CASTLE_BITS[5] = {0, MOVE_WK_CASTLE_MASK, MOVE_WQ_CASTLE_MASK,
                                                MOVE_BK_CASTLE_MASK, MOVE_BQ_CASTLE_MASK};
// Indexed by piece type: types 0 and 1 give no flag, and type 2 gives MOVE_NPROM_MASK.
inline constexpr unsigned int PROMOTE_BITS[6] = {0, 0, MOVE_NPROM_MASK, MOVE_BPROM_MASK, MOVE_RPROM_MASK,
                                                 MOVE_QPROM_MASK};

inline int MoveFromSq(unsigned int m) { return m & MOVE_FROM_SQ_MASK; }
// For example, the word 0x704 gives to = 0x700 >> 6 = 28 and from = 0x704 & 0x3f = 4.
inline int MoveToSq(unsigned int m) { return (m & MOVE_TO_SQ_MASK) >> 6; }
inline int MoveFromPiece(unsigned int m) { return (m & MOVE_FROM_PIECE_MASK) >> 12; }
inline int MoveToPiece(unsigned int m) { return (m & MOVE_TO_PIECE_MASK) >> 16; }
inline bool IsPromoteMove(unsigned int m) { return (m & MOVE_PROMOTE_MASK) != 0; }
inline bool IsCastleMove(unsigned int m) { return (m & MOVE_CASTLE_MASK) != 0; }
inline bool IsEpMove(unsigned int m) { return (m & MOVE_EP_MASK) != 0; }
// Index 0..3 of a castle's right: white king side, white queen side, black king side, black queen side.
inline int CastleIndex(unsigned int m) {
    // A word without any castle flag falls through to 3, so callers must test IsCastleMove first.
    if (m & MOVE_WK_CASTLE_MASK) return 0;
    if (m & MOVE_WQ_CASTLE_MASK) return 1;
    if (m & MOVE_BK_CASTLE_MASK) return 2;
    return 3;
}
// Piece type (2..5) of a promotion, tested queen first; 0 when none.
inline int PromoteType(unsigned int m) {
    if (m & MOVE_QPROM_MASK) return 5;
    if (m & MOVE_RPROM_MASK) return 4;
    if (m & MOVE_BPROM_MASK) return 3;
    if (m & MOVE_NPROM_MASK) return 2;
    return 0;
}

// These are zero until InitMove or InitMoveBit runs, since globals start zeroed, so EncodeMove
// before initialisation yields only flag bits.
extern unsigned int MOVE_FROM_SQ_BIT[64];
extern unsigned int MOVE_TO_SQ_BIT[64];
extern unsigned int MOVE_FROM_PIECE_BIT[16];
extern unsigned int MOVE_TO_PIECE_BIT[16];

extern const char* const SquareName[64];

namespace movedetail {
// Builds, for each square and direction, the squares along the ray nearest first, with 255 in
// unused slots; for example, square 0 in direction 1 gives 9, 18, and so on up to 63.
constexpr std::array<std::array<std::array<int, 7>, 8>, 64> make_queen_rays() {
    std::array<std::array<std::array<int, 7>, 8>, 64> t{};
    constexpr int df[8] = {-1, 1, -1, 1, -1, 1, 0, 0};
    constexpr int dr[8] = {-1, 1, 1, -1, 0, 0, -1, 1};
    for (int s = 0; s < 64; ++s)
        for (int d = 0; d < 8; ++d) {
            for (int i = 0; i < 7; ++i) t[s][d][i] = 255;
            // Starting one step away from the origin keeps the origin off its own ray.
            int f = (s & 7) + df[d], r = (s >> 3) + dr[d], i = 0;
            while (f >= 0 && f < 8 && r >= 0 && r < 8) {
                t[s][d][i++] = r * 8 + f;
                f += df[d];
                r += dr[d];
            }
        }
    return t;
}
// For each square, slot 0 is the single push, slot 1 the double push from the start rank, and
// slots 2 and 3 the left and right captures, with 255 where there is none; colour 0 steps +8, the
// other colour steps -8, and ranks 0 and 7 hold only 255.
constexpr std::array<std::array<int, 4>, 64> make_pawn_table(int colour) {
    std::array<std::array<int, 4>, 64> t{};
    for (int s = 0; s < 64; ++s) {
        int f = s & 7, r = s >> 3;
        t[s] = {255, 255, 255, 255};
        if (r == 0 || r == 7) continue;
        int step = colour == 0 ? 8 : -8;
        t[s][0] = s + step;
        // For example, a white pawn on square 12 gets 20 in slot 0 and 28 in slot 1.
        if ((colour == 0 && r == 1) || (colour == 1 && r == 6)) t[s][1] = s + 2 * step;
        if (f > 0) t[s][2] = s + step - 1;
        if (f < 7) t[s][3] = s + step + 1;
    }
    return t;
}
}  // namespace movedetail

// Directions 0..7: down-left, up-right, up-left, down-right, left, right, down, up.
inline constexpr auto QueenArrivalAndAttackPos = movedetail::make_queen_rays();
inline constexpr auto WPawnArrivalAndAttackPos = movedetail::make_pawn_table(0);
inline constexpr auto BPawnArrivalAndAttackPos = movedetail::make_pawn_table(1);
// These are filled by InitMoveData.
extern int XRayDirectArr[64][64];
extern U64 XRayBB[64][8];
extern int StraightSlider[13];
extern int SlashSlider[13];

// InitMoveData reads only constexpr rays, so it does not depend on InitMove.
void InitMove();
void InitMoveBit();
void InitMoveData();

// castle_id 1..4 sets a castle flag, promote_type 2..5 sets a promotion flag, and a nonzero ep
// sets the en-passant flag.
unsigned int EncodeMove(int from, int to, int piece, int captured, int castle_id, int promote_type, int ep);
std::string UciMoveString(unsigned int move);
// Writes the UCI text (at most 5 characters and a terminator) into out.
void WriteUciMove(unsigned int move, char* out);
// Returns NULL_MOVE for malformed text; otherwise it returns a word built from the position's
// board without checking legality.
unsigned int ParseUciMove(const std::string& text, const Position& pos);
