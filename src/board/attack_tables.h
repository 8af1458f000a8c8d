// Squares, bitboards and attack lookup (magic multiplication for sliders).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

using U64 = unsigned long long;

namespace bbdetail {
// The kind selects the lookup: 0 is the file (s & 7) and 1 is the rank (s >> 3). Kind 2 gives 1
// where file plus rank is even, as on a1, and 0 elsewhere. Kind 3 mirrors the rank (s ^ 56, a1 to
// a8), and any other kind mirrors the file (s ^ 7, a1 to h1).
constexpr std::array<int, 64> make_sq(int kind) {
    std::array<int, 64> t{};
    for (int s = 0; s < 64; ++s) {
        switch (kind) {
        case 0: t[s] = s & 7; break;
        case 1: t[s] = s >> 3; break;
        case 2: t[s] = ((s & 7) + (s >> 3)) % 2 == 0 ? 1 : 0; break;
        case 3: t[s] = s ^ 56; break;
        default: t[s] = s ^ 7; break;
        }
    }
    return t;
}
// These are single-bit masks, or their complements for clearing one square with &.
constexpr std::array<U64, 64> make_bits(bool invert) {
    std::array<U64, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = invert ? ~(1ULL << s) : (1ULL << s);
    return t;
}
// Leaper attacks: kind 0 knight, 1 king, 2 white pawn, 3 black pawn.
constexpr std::array<U64, 64> make_leaper(int kind) {
    // Offsets are (file, rank) pairs, and any offset that leaves the board is dropped, so a knight
    // on a1 gets only b3 and c2.
    constexpr int kn[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    constexpr int kg[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    std::array<U64, 64> t{};
    for (int s = 0; s < 64; ++s) {
        int f = s & 7, r = s >> 3;
        U64 b = 0;
        auto add = [&](int df, int dr) {
            int nf = f + df, nr = r + dr;
            if (nf >= 0 && nf < 8 && nr >= 0 && nr < 8) b |= 1ULL << (nr * 8 + nf);
        };
        if (kind == 0)
            for (auto& d : kn) add(d[0], d[1]);
        else if (kind == 1)
            for (auto& d : kg) add(d[0], d[1]);
        else if (kind == 2) {
            // A white pawn attacks one rank up and a black pawn one rank down, each on both
            // neighbouring files.
            if (r < 7) { add(-1, 1); add(1, 1); }
        } else {
            if (r > 0) { add(-1, -1); add(1, -1); }
        }
        t[s] = b;
    }
    return t;
}
// Empty-board slider attacks: kind 0 bishop, 1 rook, 2 queen.
constexpr std::array<U64, 64> make_slider(int kind) {
    // Rays run to the edge as on an empty board: a rook anywhere gets 14 squares, and a bishop on
    // a1 gets 7.
    std::array<U64, 64> t{};
    constexpr int dirs[8][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int s = 0; s < 64; ++s) {
        U64 b = 0;
        for (int d = 0; d < 8; ++d) {
            if (kind == 0 && d >= 4) continue;
            if (kind == 1 && d < 4) continue;
            int f = (s & 7) + dirs[d][0], r = (s >> 3) + dirs[d][1];
            while (f >= 0 && f < 8 && r >= 0 && r < 8) {
                b |= 1ULL << (r * 8 + f);
                f += dirs[d][0];
                r += dirs[d][1];
            }
        }
        t[s] = b;
    }
    return t;
}
// Row 0 counts ranks from white's side and row 1 from black's, so e7 gives 6 and 1.
constexpr std::array<std::array<int, 64>, 2> make_pawnrank() {
    std::array<std::array<int, 64>, 2> t{};
    for (int s = 0; s < 64; ++s) {
        t[0][s] = s >> 3;
        t[1][s] = 7 - (s >> 3);
    }
    return t;
}
}  // namespace bbdetail

inline constexpr auto Sqfile = bbdetail::make_sq(0);
inline constexpr auto Sqrank = bbdetail::make_sq(1);
inline constexpr auto SqColor = bbdetail::make_sq(2);
inline constexpr auto SqOppo1to8 = bbdetail::make_sq(3);
inline constexpr auto SqOppoAtoH = bbdetail::make_sq(4);
inline constexpr auto PawnRank = bbdetail::make_pawnrank();

inline constexpr auto BIT64 = bbdetail::make_bits(false);
inline constexpr auto NO_BIT64 = bbdetail::make_bits(true);

// Indexed by file a to h, and by rank 1 to 8.
inline constexpr std::array<U64, 8> FILE_BIT = {
    0x0101010101010101ULL,      0x0101010101010101ULL << 1, 0x0101010101010101ULL << 2,
    0x0101010101010101ULL << 3, 0x0101010101010101ULL << 4, 0x0101010101010101ULL << 5,
    0x0101010101010101ULL << 6, 0x0101010101010101ULL << 7};
inline constexpr std::array<U64, 8> RANK_BIT = {0xffULL,       0xffULL << 8,  0xffULL << 16,
                                                0xffULL << 24, 0xffULL << 32, 0xffULL << 40,
                                                0xffULL << 48, 0xffULL << 56};

inline constexpr U64 NULL_BITBOARD = 0;
// The centre squares are d4, e4, d5 and e5.
inline constexpr U64 CENTERSQ_BITBOARD = (1ULL << 27) | (1ULL << 28) | (1ULL << 35) | (1ULL << 36);
// The halves below are files a-d, files e-h, ranks 1-4 and ranks 5-8.
inline constexpr U64 LEFTHALF_BITBOARD = 0x0f0f0f0f0f0f0f0fULL;
inline constexpr U64 RIGHTHALF_BITBOARD = 0xf0f0f0f0f0f0f0f0ULL;
inline constexpr U64 WHITEHALF_BITBOARD = 0x00000000ffffffffULL;
inline constexpr U64 BLACKHALF_BITBOARD = 0xffffffff00000000ULL;

inline constexpr auto KnightAttackBit = bbdetail::make_leaper(0);
inline constexpr auto KingAttackBit = bbdetail::make_leaper(1);
inline constexpr auto WPawnAttackBit = bbdetail::make_leaper(2);
inline constexpr auto BPawnAttackBit = bbdetail::make_leaper(3);
inline constexpr auto BishopAttackBit = bbdetail::make_slider(0);
inline constexpr auto RookAttackBit = bbdetail::make_slider(1);
inline constexpr auto QueenAttackBit = bbdetail::make_slider(2);

// Line tables, built by InitBitBoard.
extern U64 MiddlePosStatus[64][64];
extern U64 SameLineBits[64][64];
extern int RIGHTMOST_BIT16[65536];

inline constexpr int bitscan_tb64[64] = {
    0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,  62, 55, 59, 36, 53, 51,
    43, 22, 45, 39, 33, 30, 24, 18, 12, 5,  63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21,
    44, 32, 23, 11, 46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6};

// Lowest set square of a non-zero bitboard.
inline int LowestSquare(U64 b) { return std::countr_zero(b); }
// Highest set square of a non-zero bitboard.
inline int HighestSquare(U64 b) { return 63 - std::countl_zero(b); }
inline int PopCount(U64 b) { return std::popcount(b); }

// Magic lookup.
extern U64 BishopMagicMask[64];
// The masks are filled at start-up, while the numbers and shifts are constants. Each attack
// pointer addresses 64 rows of 16384 entries.
extern U64 RookMagicMask[64];
extern const U64 BishopMagicNumber[64];
extern const U64 RookMagicNumber[64];
extern const int BishopMagicShift[64];
extern const int RookMagicShift[64];
extern U64 (*BishopAttackDB)[16384];
extern U64 (*RookAttackDB)[16384];

void InitAttack();
void InitBitBoard();
void InitBishopMagicMask();
void InitRookMagicMask();
void InitBishopMagicHash();
void InitRookMagicHash();
void InitSameLineBits();

// Only occupancy on the mask squares is kept, since the rest cannot change the answer; the
// product's top bits select the entry. Before InitAttack has run, every row is zero and the result
// is 0.
inline U64 BishopAttackTo(const U64& occ, int sq) {
    return BishopAttackDB[sq][((occ & BishopMagicMask[sq]) * BishopMagicNumber[sq]) >>
                              (BishopMagicShift[sq] & 63)];
}
inline U64 RookAttackTo(const U64& occ, int sq) {
    return RookAttackDB[sq][((occ & RookMagicMask[sq]) * RookMagicNumber[sq]) >>
                            (RookMagicShift[sq] & 63)];
}
// This is the union of both slider lookups for the same occupancy.
inline U64 QueenAttackTo(const U64& occ, int sq) { return BishopAttackTo(occ, sq) | RookAttackTo(occ, sq); }
// Occupancy is ignored here; the parameter only matches the slider signature.
inline U64 KnightAttackTo(const U64&, int sq) { return KnightAttackBit[sq]; }
inline U64 KingAttackTo(const U64&, int sq) { return KingAttackBit[sq]; }

U64 PieceAttackTo(U64 occ, int piece, int sq);
