/*
 * Works out the material a capture on one square wins or loses once both sides keep recapturing.
 * Every piece that reaches the square is gathered into one list per colour. Each side then
 * recaptures with its cheapest piece, and a slider behind that piece is added as the exchange goes
 * on. A backward pass then lets either side stop when going on would cost it.
 */
#include "tools/see.h"

#include <algorithm>

#include "board/attack_tables.h"
#include "board/move.h"

namespace {
// At most 64 squares, one per board square; further adds are dropped.
struct AttackerList {
    int square[64];
    int count = 0;
    void add(int sq) {
        if (count < 64) square[count++] = sq;
    }
};

// Appends every piece of the group that reaches `to`, highest square first. Sliders count only
// with a clear line over occ, so one standing behind the mover is seen at once.
void add_group(const Position& pos, U64 group, bool slider, U64 occ, int to, AttackerList* lists) {
    while (group) {
        const int s = HighestSquare(group);
        group &= NO_BIT64[s];
        // A slider counts only when nothing in occ stands between it and `to`.
        if (slider && (MiddlePosStatus[to][s] & occ)) continue;
        lists[PieceColour[pos.board[s]]].add(s);
    }
}
}  // namespace

int SeeTestGain(const Position& pos, int from, int to) {
    const U64* pb = pos.piece_bb;
    // The mover is taken out of occ, so a slider behind it is seen at once. It is also taken out
    // of every group, so it is not counted as its own recapturer.
    const U64 occ = pos.occupied_bb & NO_BIT64[from];
    const U64 others = NO_BIT64[from];
    AttackerList lists[2];
    add_group(pos, (pb[wBishop] | pb[bBishop]) & BishopAttackBit[to] & others, true, occ, to, lists);
    add_group(pos, (pb[wRook] | pb[bRook]) & RookAttackBit[to] & others, true, occ, to, lists);
    add_group(pos, (pb[wQueen] | pb[bQueen]) & QueenAttackBit[to] & others, true, occ, to, lists);
    add_group(pos, (pb[wKing] | pb[bKing]) & KingAttackBit[to] & others, false, occ, to, lists);
    add_group(pos, (pb[wKnight] | pb[bKnight]) & KnightAttackBit[to] & others, false, occ, to, lists);
    add_group(pos, pb[wPawn] & BPawnAttackBit[to] & others, false, occ, to, lists);
    add_group(pos, pb[bPawn] & WPawnAttackBit[to] & others, false, occ, to, lists);

    int gain[66];
    gain[0] = kSeeTestValue[pos.board[to]];
    int value = kSeeTestValue[pos.board[from]];
    int side = PieceColour[pos.board[from]] ^ 1;
    // If the mover's colour is not 0 or 1, or nothing can recapture, the gain is just the captured
    // piece.
    if (side > 1 || lists[side].count == 0) return gain[0];

    int d = 1;
    while (d < 65) {
        AttackerList& list = lists[side];
        int pick = 0;
        // Strict less-than keeps the earliest of equal values.
        for (int i = 1; i < list.count; ++i)
            if (kSeeTestValue[pos.board[list.square[i]]] < kSeeTestValue[pos.board[list.square[pick]]]) pick = i;
        const int sq = list.square[pick];
        // Removal swaps in the last entry, so list order is not kept.
        list.square[pick] = list.square[--list.count];

        // A slider hidden behind the attacker on the same line joins in.
        const int dir = XRayDirectArr[to][sq];
        if (dir >= 0) {
            bool passed = false;
            for (int i = 0; i < 7; ++i) {
                const int s = QueenArrivalAndAttackPos[to][dir][i];
                if (s == 255) break;
                // Walks the ray outward from `to` past the capturer. The first occupied square
                // after it ends the walk, and that piece joins only if it moves along this kind of
                // line.
                if (!passed) {
                    passed = s == sq;
                    continue;
                }
                if (!(occ & BIT64[s])) continue;
                const int piece = pos.board[s];
                if ((dir >= 4 && StraightSlider[piece]) || (dir < 4 && SlashSlider[piece]))
                    lists[PieceColour[piece]].add(s);
                break;
            }
        }

        // value is the piece now on `to`, taken by this recapture.
        gain[d] = value - gain[d - 1];
        value = kSeeTestValue[pos.board[sq]];
        side ^= 1;
        ++d;
        if (lists[side].count == 0) break;
    }
    // Either side may stop capturing. With values 3 for the target and 1 for a pawn, one pawn
    // recapture gives gain[1] = 1 - 3 = -2, and then gain[0] = min(3, 2) = 2.
    for (int i = d - 1; i >= 1; --i) gain[i - 1] = std::min(gain[i - 1], -gain[i]);
    return gain[0];
}
