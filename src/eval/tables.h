// Tables the evaluation's terms read, all computed by the compiler from the weights.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "board/attack_tables.h"
#include "board/piece.h"
#include "eval/weights.h"

namespace eval {

namespace detail {
// (value x weight) / 256, truncating toward zero as every weighted term does.
constexpr int Weighted(int value, int weight) { return (value * weight) / 256; }

// Indexed by piece code (0..12), square and stage. MakePieceSquare fills codes 1..6 for the white
// types and codes 7..12 (type + 6) for black. Code 0 stays all zero.
struct PieceSquareTable {
    int16_t value[13][64][2]{};
};

// Builds raw shape scores per white piece type, adds the fixed centre-pawn bonuses and the
// trapped-knight penalties, then scales each entry by its weight. It stores the white entry and
// also a negated black entry on the square SqOppo1to8 gives, so a sum over the board reads White
// minus Black. Worked example for a knight on d4 (file 3, rank 3) in the opening: (1 + 1) * 5 +
// KnightRank[3] 1 * 5 = 15, and Weighted(15, 256) = 15.
constexpr PieceSquareTable MakePieceSquare() {
    // Squares are numbered rank * 8 + file from a1 = 0, so d4 is 3 * 8 + 3 = 27 and a8 is 7 * 8 =
    // 56.
    constexpr int D3 = 19, E3 = 20, D4 = 27, E4 = 28, D5 = 35, E5 = 36, A8 = 56, H8 = 63;
    // Indexed by white piece type 1..6. An entry no rule below sets stays 0: pawns and rooks have
    // no endgame shape, and index 0 is never filled.
    int op[7][64] = {}, eg[7][64] = {};
    for (int sq = 0; sq < 64; ++sq) {
        const int f = Sqfile[sq], r = Sqrank[sq];

        op[wPawn][sq] = PawnFile[f] * PawnFileOpening;

        op[wKnight][sq] = (KnightLine[f] + KnightLine[r]) * KnightCentreOpening + KnightRank[r] * KnightRankOpening;
        eg[wKnight][sq] = (KnightLine[f] + KnightLine[r]) * KnightCentreEndgame;
        if (r == 0) op[wKnight][sq] -= KnightBackRankOpening;

        op[wBishop][sq] = (BishopLine[f] + BishopLine[r]) * BishopCentreOpening;
        eg[wBishop][sq] = (BishopLine[f] + BishopLine[r]) * BishopCentreEndgame;
        if (r == 0) op[wBishop][sq] -= BishopBackRankOpening;
        // The a1-h8 and a8-h1 diagonals share no square.
        if (f == r || f + r == 7) op[wBishop][sq] += BishopDiagonalOpening;

        op[wRook][sq] = RookFile[f] * RookFileOpening;

        op[wQueen][sq] = (QueenLine[f] + QueenLine[r]) * QueenCentreOpening;
        eg[wQueen][sq] = (QueenLine[f] + QueenLine[r]) * QueenCentreEndgame;
        if (r == 0) op[wQueen][sq] -= QueenBackRankOpening;

        op[wKing][sq] = KingFile[f] * KingFileOpening + KingRank[r] * KingRankOpening;
        eg[wKing][sq] = (KingLine[f] + KingLine[r]) * KingCentreEndgame;
    }
    // These centre-pawn bonuses are raw centipawns added before weighting, so PawnStructureWeight
    // scales them like the file shape.
    op[wPawn][D3] += 10;
    op[wPawn][E3] += 10;
    op[wPawn][D4] += 20;
    op[wPawn][E4] += 20;
    op[wPawn][D5] += 10;
    op[wPawn][E5] += 10;
    // Applied to the white table only; the loop below copies the penalty, negated, to the black
    // knight on the square SqOppo1to8 maps each corner to.
    op[wKnight][A8] -= KnightTrapped;
    op[wKnight][H8] -= KnightTrapped;

    // Indexed by piece type. The king's opening entries take the king-safety weight, while its
    // endgame entries take the activity weight.
    const int op_weight[7] = {0, PawnStructureWeight, PieceActivityWeight, PieceActivityWeight,
                              PieceActivityWeight, PieceActivityWeight, KingSafetyWeight};
    const int eg_weight[7] = {0, PawnStructureWeight, PieceActivityWeight, PieceActivityWeight,
                              PieceActivityWeight, PieceActivityWeight, PieceActivityWeight};
    PieceSquareTable t{};
    for (int type = wPawn; type <= wKing; ++type)
        for (int sq = 0; sq < 64; ++sq) {
            // Weighted truncates toward zero, so with a weight of 128 a raw -7 becomes -3, not -4.
            const int o = Weighted(op[type][sq], op_weight[type]);
            const int e = Weighted(eg[type][sq], eg_weight[type]);
            t.value[type][sq][Opening] = static_cast<int16_t>(o);
            t.value[type][sq][Endgame] = static_cast<int16_t>(e);
            // Negated so that a black piece on the matching square cancels a white one on the same
            // relative square.
            t.value[type + 6][SqOppo1to8[sq]][Opening] = static_cast<int16_t>(-o);
            t.value[type + 6][SqOppo1to8[sq]][Endgame] = static_cast<int16_t>(-e);
        }
    return t;
}

// Rank sets of one file's pawns as bit masks (bit r = relative rank r). Rank tables have 16
// entries so that rank + 3 stays inside; ranks 8..15 are 0.
struct RankMasks {
    int bonus[16]{};
    // Per-rank masks, where bit r is relative rank r. Example for r = 2: below = 0b011, up_to =
    // 0b111, above = 0xF8, from = 0xFC, next1 = 0b1000, next2 = 0b11000.
    unsigned bit[16]{}, below[16]{}, up_to[16]{}, above[16]{}, from[16]{}, next1[16]{}, next2[16]{}, next3[16]{};
    // Indexed by any 8-bit rank mask: the lowest set rank, the highest, and how many are set. flip
    // reverses the ranks (bit r becomes bit 7 - r).
    int lowest[256]{}, highest[256]{}, count[256]{};
    unsigned flip[256]{};
};

constexpr RankMasks MakeRankMasks() {
    RankMasks m{};
    for (int r = 0; r < 8; ++r) m.bit[r] = 1u << r;
    for (int r = 0; r < 8; ++r) {
        m.below[r] = m.bit[r] - 1;
        m.up_to[r] = m.below[r] | m.bit[r];
        m.above[r] = m.up_to[r] ^ 0xFF;
        m.from[r] = m.above[r] | m.bit[r];
        // For r up to 7 these reach bit[10] at most, and bit[8..15] are zero, so no next mask ever
        // holds a rank past 7.
        m.next1[r] = m.bit[r + 1];
        m.next2[r] = m.bit[r + 1] | m.bit[r + 2];
        m.next3[r] = m.bit[r + 1] | m.bit[r + 2] | m.bit[r + 3];
    }
    for (int b = 0; b < 256; ++b) {
        // An empty mask gives lowest 7 and highest 0, never the 32 that countr_zero(0) would give.
        m.lowest[b] = b ? std::countr_zero(static_cast<unsigned>(b)) : 7;
        m.highest[b] = b ? 31 - std::countl_zero(static_cast<unsigned>(b)) : 0;
        m.count[b] = std::popcount(static_cast<unsigned>(b));
        for (int r = 0; r < 8; ++r)
            if (b & (1 << r)) m.flip[b] |= m.bit[7 - r];
    }
    // Ranks 0..2 and 7 keep bonus 0, and rank 6 gives the full 256. quad(10, 70, 4) traces as 10 +
    // (60 * 77 + 128) / 256 = 10 + 18 = 28.
    m.bonus[3] = 26;
    m.bonus[4] = 77;
    m.bonus[5] = 154;
    m.bonus[6] = 256;
    return m;
}

// Distance in king moves: the larger of the file and rank differences. For example, a1 to c4 is
// max(2, 3) = 3.
constexpr std::array<std::array<int, 64>, 64> MakeSquareDistance() {
    std::array<std::array<int, 64>, 64> d{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int df = Sqfile[a] - Sqfile[b], dr = Sqrank[a] - Sqrank[b];
            d[a][b] = std::max(df < 0 ? -df : df, dr < 0 ? -dr : dr);
        }
    return d;
}

// Maps every piece code through PieceTypeOf to its type's value, so both colours of a type share
// one value.
constexpr std::array<int, 13> MakeValueByPiece() {
    const int values[7] = {0, ValuePawn, ValueKnight, ValueBishop, ValueRook, ValueQueen, ValueKing};
    std::array<int, 13> v{};
    for (int code = 0; code < 13; ++code) v[code] = values[PieceTypeOf[code]];
    return v;
}

inline constexpr PieceSquareTable kPieceSquare = MakePieceSquare();
inline constexpr RankMasks kRankMasks = MakeRankMasks();
}  // namespace detail

inline constexpr const auto& PieceSquare = detail::kPieceSquare.value;
inline constexpr auto SquareDistance = detail::MakeSquareDistance();
inline constexpr auto ValueByPiece = detail::MakeValueByPiece();
// PromoteBase is the first square of each side's promotion rank (a8 = 56 for White, a1 = 0 for
// Black). PawnStep is one rank forward for each side.
inline constexpr int PromoteBase[2] = {56, 0};
inline constexpr int PawnStep[2] = {8, -8};
// King-zone attack units by piece code: minor 1, rook 2, queen 4.
inline constexpr int KingAttackerUnit[13] = {0, 0, 1, 1, 2, 4, 0, 0, 1, 1, 2, 4, 0};

inline constexpr const auto& RankBonus = detail::kRankMasks.bonus;
inline constexpr const auto& RankBit = detail::kRankMasks.bit;
inline constexpr const auto& RanksBelow = detail::kRankMasks.below;
inline constexpr const auto& RanksUpTo = detail::kRankMasks.up_to;
inline constexpr const auto& RanksAbove = detail::kRankMasks.above;
inline constexpr const auto& RanksFrom = detail::kRankMasks.from;
inline constexpr const auto& RanksNext1 = detail::kRankMasks.next1;
inline constexpr const auto& RanksNext2 = detail::kRankMasks.next2;
inline constexpr const auto& RanksNext3 = detail::kRankMasks.next3;
inline constexpr const auto& MaskLowestRank = detail::kRankMasks.lowest;
inline constexpr const auto& MaskHighestRank = detail::kRankMasks.highest;
inline constexpr const auto& MaskCount = detail::kRankMasks.count;
inline constexpr const auto& MaskFlip = detail::kRankMasks.flip;

// stage is Opening (0) or Endgame (1).
inline int PST(int piece, int square, int stage) { return PieceSquare[piece][square][stage]; }
// Interpolates from min (relative ranks 0..2) to max (relative rank 6).
inline int quad(int min, int max, int rank) { return min + ((max - min) * RankBonus[rank] + 128) / 256; }
using detail::Weighted;

}  // namespace eval
