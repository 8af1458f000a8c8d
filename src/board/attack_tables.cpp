// Attack tables: leaper tables are constants, slider attacks come from magic multiplication.
#include "board/attack_tables.h"

#include <cstring>

#include "board/piece.h"

// InitSameLineBits fills both tables with the squares strictly between a and b when they share a
// rank, file or diagonal, and then the two tables are equal. Both hold ~0 when a equals b. When
// the squares share no line, MiddlePosStatus holds 0 and SameLineBits holds ~0.
U64 MiddlePosStatus[64][64];
U64 SameLineBits[64][64];
// InitBitBoard fills this table: entry v is one more than the index of v's highest set bit, and 0
// for v = 0. For example, 1 gives 1, 6 (binary 110) gives 3 and 0x8000 gives 16.
int RIGHTMOST_BIT16[65536];

// These per-square masks hold the squares whose occupancy can change a slider's attacks. They must
// be filled before the attack rows, because fill_db reads them.
U64 BishopMagicMask[64];
U64 RookMagicMask[64];

// These are per-square multipliers: the masked occupancy times this number, shifted down by the
// matching shift, gives the index into that square's attack row. The lookup is right only if every
// occupancy that shares an index has the same attacks.
const U64 BishopMagicNumber[64] = {
    0x0002020202020200ULL,     0x0002020202020000ULL,     0x0004010202000000ULL,     0x04020a0201600081ULL,
    0x00020210000804a0ULL,     0x8c01100210802300ULL,     0x80140a0104221010ULL,     0x0028208200a02020ULL,
    0x1500241990010e00ULL,     0x8001200182020a40ULL,     0x40004101030b0000ULL,     0x8002041042000100ULL,
    0x4010011041020038ULL,     0x0000010421044000ULL,     0x1500210808020a00ULL,     0x8000088400880520ULL,
    0x0405004010040100ULL,     0x1005823210040108ULL,     0x2708008102040011ULL,     0x4048200404009100ULL,
    0x0018104101400024ULL,     0x0003000601190101ULL,     0x8004803108491000ULL,     0x8014241200820800ULL,
    0x0006e080100c3040ULL,     0x0501044a11041800ULL,     0x9020300008004045ULL,     0x0894080000220040ULL,
    0x1001010083104000ULL,     0x5004030040900080ULL,     0x000400422c012400ULL,     0x0002128698404812ULL,
    0x1010108404900440ULL,     0x0928021182084100ULL,     0x2006080409020024ULL,     0x1010202020180080ULL,
    0xa010008200202200ULL,     0x2098015100019004ULL,     0x0002041440810811ULL,     0x802a02020000b098ULL,
    0x0009015090004060ULL,     0x4000821082081001ULL,     0x0100210040420800ULL,     0x0800004010488a00ULL,
    0x2000081104004040ULL,     0x4c8e029015000082ULL,     0x0420340322224842ULL,     0x1298260043400210ULL,
    0x0000822802400008ULL,     0x00008a0101600000ULL,     0x3040003412080021ULL,     0x3040290220884800ULL,
    0x4a1500401041004aULL,     0x8010200282020781ULL,     0x0020203142209091ULL,     0x0070300600902110ULL,
    0x0040808800b62048ULL,     0x0000810400c44420ULL,     0x00080400440c0441ULL,     0x8340080020840411ULL,
    0x0000000104208200ULL,     0x0000800810d00080ULL,     0x0400530411080200ULL,     0x4040702400932244ULL,
};

const U64 RookMagicNumber[64] = {
    0x0080001020400080ULL,     0x0040001000200040ULL,     0x0080081000200080ULL,     0x0880100008000480ULL,
    0x4200100420080200ULL,     0x8100020100080400ULL,     0x0200040110886200ULL,     0x0200008040220411ULL,
    0x0404800084400220ULL,     0x0000401000402000ULL,     0x0086001081220440ULL,     0x0408800800100280ULL,
    0x000a001201040820ULL,     0x8848800200840080ULL,     0x4001000100040200ULL,     0x0442000102105084ULL,
    0x9080010020804100ULL,     0x0040404000201009ULL,     0x0000808010002009ULL,     0x2200090021d00100ULL,
    0x0008008008040080ULL,     0x0004004002010040ULL,     0x0011040008015042ULL,     0x00000a0001768104ULL,
    0x0000800080204009ULL,     0x2010004140002001ULL,     0x9800200280100080ULL,     0x1000100080080080ULL,
    0x0442000a00049020ULL,     0x2100040080020080ULL,     0x0800120400900148ULL,     0x0010040a00128541ULL,
    0x2800804000800030ULL,     0x1010002000400041ULL,     0x4000200011004100ULL,     0x0610008410800800ULL,
    0x0400802402800800ULL,     0xc100020080800400ULL,     0x0002000802000401ULL,     0x0182085882000401ULL,
    0x0220204000808000ULL,     0x2860100040024022ULL,     0x0001002004110040ULL,     0x99101042000a0020ULL,
    0x0004080004008080ULL,     0x0010040002008080ULL,     0x2012004881020004ULL,     0x8300842444820011ULL,
    0x0088403882010200ULL,     0x0820400080210100ULL,     0x0110910040a00300ULL,     0x0801100280080480ULL,
    0x0242009008200600ULL,     0x1002000489500200ULL,     0x0040800200010080ULL,     0x0091800041000080ULL,
    0x0000209300488001ULL,     0x04c1002414824001ULL,     0x020020000b001041ULL,     0x7000100004200901ULL,
    0x8002002004100802ULL,     0x30010002084c0007ULL,     0x0888221800813004ULL,     0x4000002840840112ULL,
};

// The index keeps the top 64-minus-shift bits, one per mask square. A bishop on a1 masks b2 to g7,
// 6 squares, so shift 58 gives 64 entries; the d4 bishop masks 9 squares, so 55 gives 512.
const int BishopMagicShift[64] = {
    58, 59, 59, 59, 59, 59, 59, 58,
    59, 59, 59, 59, 59, 59, 59, 59,
    59, 59, 57, 57, 57, 57, 59, 59,
    59, 59, 57, 55, 55, 57, 59, 59,
    59, 59, 57, 55, 55, 57, 59, 59,
    59, 59, 57, 57, 57, 57, 59, 59,
    59, 59, 59, 59, 59, 59, 59, 59,
    58, 59, 59, 59, 59, 59, 59, 58,
};

// A rook on a1 masks b1 to g1 and a2 to a7, 12 squares, hence shift 52 and 4096 entries. No shift
// here leaves more than 12 index bits, so every index fits inside a 16384-entry row.
const int RookMagicShift[64] = {
    52, 53, 53, 53, 53, 53, 53, 52,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    52, 53, 53, 53, 53, 53, 53, 52,
};

// Each table is 64 rows of 16384 entries, 8 MB, all zero until InitAttack fills it. The storage
// has internal linkage, so other files reach it through the two pointers.
static U64 BishopDBStorage[64][16384];
static U64 RookDBStorage[64][16384];
U64 (*BishopAttackDB)[16384] = BishopDBStorage;
U64 (*RookAttackDB)[16384] = RookDBStorage;

namespace {
constexpr int kBishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int kRookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// In each direction this collects the squares from the first step up to, but not including, the
// last on-board square, since a piece on that edge square blocks nothing further. A rook on a1
// going north gets a2 to a7.
U64 relevant_mask(int sq, const int (*dirs)[2]) {
    U64 b = 0;
    for (int d = 0; d < 4; ++d) {
        int f = (sq & 7) + dirs[d][0], r = (sq >> 3) + dirs[d][1];
        // Stop before the square on the board edge in the direction of travel.
        while (f + dirs[d][0] >= 0 && f + dirs[d][0] < 8 && r + dirs[d][1] >= 0 && r + dirs[d][1] < 8 &&
               f >= 0 && f < 8 && r >= 0 && r < 8) {
            b |= BIT64[r * 8 + f];
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return b;
}

// This is used only while filling the rows. Each ray includes the first occupied square, whichever
// side owns it, and then stops.
U64 ray_attacks(int sq, U64 occ, const int (*dirs)[2]) {
    U64 b = 0;
    for (int d = 0; d < 4; ++d) {
        int f = (sq & 7) + dirs[d][0], r = (sq >> 3) + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            b |= BIT64[r * 8 + f];
            if (occ & BIT64[r * 8 + f]) break;
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return b;
}

// This fills each square's row with the true attacks for every occupancy of its mask. Each result
// is stored at the same index that BishopAttackTo and RookAttackTo compute later.
void fill_db(U64 (*db)[16384], const U64* mask, const U64* magic, const int* shift, const int (*dirs)[2]) {
    for (int sq = 0; sq < 64; ++sq) {
        // Walk every subset of the mask (carry-rippler).
        U64 sub = 0;
        do {
            U64 idx = (sub * magic[sq]) >> (shift[sq] & 63);
            db[sq][idx] = ray_attacks(sq, sub, dirs);
            // This steps to the next subset of the mask. For mask 1010 the walk goes 0, 0010,
            // 1000, 1010 and then wraps to 0, which ends the loop, so a k-square mask writes 2^k
            // entries.
            sub = (sub - mask[sq]) & mask[sq];
        } while (sub);
    }
}
}  // namespace

void InitBishopMagicMask() {
    for (int sq = 0; sq < 64; ++sq) BishopMagicMask[sq] = relevant_mask(sq, kBishopDirs);
}

void InitRookMagicMask() {
    for (int sq = 0; sq < 64; ++sq) RookMagicMask[sq] = relevant_mask(sq, kRookDirs);
}

void InitBishopMagicHash() { fill_db(BishopAttackDB, BishopMagicMask, BishopMagicNumber, BishopMagicShift, kBishopDirs); }

void InitRookMagicHash() { fill_db(RookAttackDB, RookMagicMask, RookMagicNumber, RookMagicShift, kRookDirs); }

// Both tables are cleared first, and the masks are built before the rows that read them. Entries
// that no occupancy reaches stay 0.
void InitAttack() {
    std::memset(BishopDBStorage, 0, sizeof(BishopDBStorage));
    std::memset(RookDBStorage, 0, sizeof(RookDBStorage));
    InitBishopMagicMask();
    InitRookMagicMask();
    InitBishopMagicHash();
    InitRookMagicHash();
}

// For each pair, this steps one square at a time from a toward b, using steps of -1, 0 or 1, and
// collects the squares passed. For example, a1 and d4 give b2 and c3, while adjacent squares give
// 0.
void InitSameLineBits() {
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            if (a == b) {
                MiddlePosStatus[a][b] = SameLineBits[a][b] = ~0ULL;
                continue;
            }
            int df = Sqfile[b] - Sqfile[a], dr = Sqrank[b] - Sqrank[a];
            bool line = df == 0 || dr == 0 || df == dr || df == -dr;
            if (!line) {
                MiddlePosStatus[a][b] = 0;
                SameLineBits[a][b] = ~0ULL;
                continue;
            }
            int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            U64 between = 0;
            for (int f = Sqfile[a] + sf, r = Sqrank[a] + sr; f != Sqfile[b] || r != Sqrank[b]; f += sf, r += sr)
                between |= BIT64[r * 8 + f];
            MiddlePosStatus[a][b] = SameLineBits[a][b] = between;
        }
}

void InitBitBoard() {
    InitSameLineBits();
    RIGHTMOST_BIT16[0] = 0;
    // 32 minus the leading zeros of the 32-bit value is its bit width.
    for (int v = 1; v < 65536; ++v) RIGHTMOST_BIT16[v] = 32 - std::countl_zero(static_cast<unsigned>(v));
}

// This returns the squares from which a piece of this code would attack sq. For pawns, the other
// colour's table supplies that, since a white pawn attacks sq from the squares a black pawn on sq
// would attack. Codes not listed, including 0, give an empty set.
U64 PieceAttackTo(U64 occ, int piece, int sq) {
    switch (piece) {
    case wPawn: return BPawnAttackBit[sq];
    case bPawn: return WPawnAttackBit[sq];
    case wKnight: case bKnight: return KnightAttackBit[sq];
    case wBishop: case bBishop: return BishopAttackTo(occ, sq);
    case wRook: case bRook: return RookAttackTo(occ, sq);
    case wQueen: case bQueen: return QueenAttackTo(occ, sq);
    case wKing: case bKing: return KingAttackBit[sq];
    default: return 0;
    }
}
