// The fields and flags of the 32-bit move word.
#pragma once

// Bits 0..5 hold the from square, 6..11 the to square, 12..15 the moved piece and 16..19 the
// captured piece; bit 21 is en passant, 22..25 the four castles and 26..29 the promotions, while
// bits 20, 30 and 31 are unused.
inline constexpr unsigned int MOVE_FROM_SQ_MASK = 0x0000003f;
inline constexpr unsigned int MOVE_TO_SQ_MASK = 0x00000fc0;
inline constexpr unsigned int MOVE_FROM_PIECE_MASK = 0x0000f000;
inline constexpr unsigned int MOVE_TO_PIECE_MASK = 0x000f0000;
inline constexpr unsigned int MOVE_EP_MASK = 0x00200000;
inline constexpr unsigned int MOVE_WK_CASTLE_MASK = 0x00400000;
inline constexpr unsigned int MOVE_WQ_CASTLE_MASK = 0x00800000;
inline constexpr unsigned int MOVE_BK_CASTLE_MASK = 0x01000000;
inline constexpr unsigned int MOVE_BQ_CASTLE_MASK = 0x02000000;
inline constexpr unsigned int MOVE_QPROM_MASK = 0x04000000;
inline constexpr unsigned int MOVE_RPROM_MASK = 0x08000000;
inline constexpr unsigned int MOVE_BPROM_MASK = 0x10000000;
inline constexpr unsigned int MOVE_NPROM_MASK = 0x20000000;
// The castle mask joins the four castle bits, the special mask adds en passant, and ProCasEp
// covers all nine flag bits.
inline constexpr unsigned int MOVE_CASTLE_MASK = 0x03c00000;
inline constexpr unsigned int MOVE_SPECIAL_MASK = 0x03e00000;
inline constexpr unsigned int MOVE_PROMOTE_MASK = 0x3c000000;
inline constexpr unsigned int MOVE_ProCasEp_MASK = 0x3fe00000;
