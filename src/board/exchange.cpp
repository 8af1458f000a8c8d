/*
 * Static exchange evaluation: ExchangeGain plays out the captures on one square, each side
 * recapturing with its least valuable attacker and uncovering sliders behind the pieces that
 * leave. It then folds the gains back so either side may stop when going on costs more.
 * IsLosingCapture skips that work when a capture cannot lose by these values.
 */
#include "board/exchange.h"

#include <algorithm>

#include "board/attack_tables.h"
#include "board/move.h"

bool IsLosingCapture(const Position& board, unsigned int move) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    // Taking a man worth at least the capturer is never called losing; for example, pawn takes
    // knight is 325 against 100.
    if (kExchangeValue[board.board[to] & 15] >= kExchangeValue[board.board[from] & 15]) return false;
    if ((move & MOVE_EP_MASK) && !(move & MOVE_CASTLE_MASK)) return false;
    return ExchangeGain(board, from, to) < 0;
}

int ExchangeGain(const Position& board, int from, int to) {
    const U64* pb = board.piece_bb;
    const U64 diagonal = pb[wBishop] | pb[wQueen] | pb[bBishop] | pb[bQueen];
    const U64 straight = pb[wRook] | pb[wQueen] | pb[bRook] | pb[bQueen];
    U64 occupied = board.occupied_bb & NO_BIT64[from];
    U64 attackers = (AttackedBy(board, to) | (diagonal & BishopAttackTo(occupied, to)) |
                     (straight & RookAttackTo(occupied, to))) &
                    occupied;

    // One entry per capture plus the closing one; a capture takes a piece off the board.
    int gain[66];
    gain[0] = kExchangeValue[board.board[to] & 15];
    int side = board.turn ^ 1;
    if (!(attackers & board.colour_bb[side])) return gain[0];

    int on_square = board.board[from] & 15;
    int n;
    // A king may capture only onto an undefended square. The 32767 entry folds to -32767 when the
    // square is defended.
    if (PieceTypeOf[on_square] == 6) {
        gain[1] = 32767;
        n = 2;
    } else {
        n = 1;
        for (;;) {
            gain[n] = kExchangeValue[on_square] - gain[n - 1];
            const U64 mine = attackers & board.colour_bb[side];
            int sq = -1;
            for (int type = 1; type <= 6; ++type) {
                const U64 kind = mine & pb[PieceOf[side][type]];
                if (kind) {
                    sq = LowestSquare(kind);
                    break;
                }
            }
            occupied &= NO_BIT64[sq];
            attackers |= (diagonal & BishopAttackTo(occupied, to)) | (straight & RookAttackTo(occupied, to));
            attackers &= occupied;
            on_square = board.board[sq];
            side ^= 1;
            if (!(attackers & board.colour_bb[side])) {
                n += 1;
                break;
            }
            if (PieceTypeOf[on_square] == 6) {
                gain[n + 1] = 32767;
                n += 2;
                break;
            }
            ++n;
        }
    }
    // Each side takes the better of stopping or going on. A knight taking a pawn that a pawn
    // defends gives 100 and 225, which fold to min(-225, 100) = -225.
    for (int k = n - 1; k >= 1; --k) gain[k - 1] = std::min(-gain[k], gain[k - 1]);
    return gain[0];
}
