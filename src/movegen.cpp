/*
 * Generates pseudo-legal moves for one side into a MovesQue_typ. Pawns come first, then knights,
 * bishops, rooks, queens and king, each piece taken from its highest square down, with castling
 * after the king's ordinary moves. Every move is one packed word built by OR-ing per-field bit
 * tables: moving and captured piece, from and to square, and promotion. A template flag narrows
 * both generators to captures and promoting pushes, with no castling, for CaptureLegalMoves.
 * LegalMoves keeps the generated moves that leave the mover's king unattacked, testing each by
 * making and unmaking it.
 */
#include "movegen.h"

#include "move.h"

namespace {
// Precondition: the list has room for one more entry. The value field starts at 0 so a later
// scorer can fill it.
inline void add(MovesQue_typ& list, unsigned int move) {
    MoveEntry& e = list.entries[list.count++];
    e.move = move;
    e.value = 0;
}

// Appends the move, expanded into queen, rook, bishop and knight promotions on the last rank.
inline void add_pawn(MovesQue_typ& list, int side, int from, int to, int piece, int captured) {
    unsigned int base = MOVE_FROM_PIECE_BIT[piece] | MOVE_TO_PIECE_BIT[captured] | MOVE_TO_SQ_BIT[to] |
                        MOVE_FROM_SQ_BIT[from];
    // PawnRank counts ranks from the side's own edge, so 7 is the promotion rank for either
    // colour, and one such pawn move yields four entries.
    if (PawnRank[side][to] == 7) {
        add(list, base | MOVE_QPROM_MASK);
        add(list, base | MOVE_RPROM_MASK);
        add(list, base | MOVE_BPROM_MASK);
        add(list, base | MOVE_NPROM_MASK);
    } else {
        add(list, base);
    }
}

template <bool CapturesOnly>
inline void pawn_moves(int side, const charboard_typ& pos, MovesQue_typ& list) {
    const int piece = StoneId[side][1];
    const int opp = side ^ 1;
    // Each from-square row holds: [0] the single step, [1] the double step, [2] and [3] the
    // diagonal capture squares, and 255 where that square does not exist.
    const auto& table = side == WHITECOLOR ? WPawnArrivalAndAttackPos : BPawnArrivalAndAttackPos;
    U64 pawns = pos.pbitpos[piece];
    while (pawns) {
        const int s = HighestSquare(pawns);
        // Taking HighestSquare and then clearing that bit walks the set from square 63 down; every
        // loop in this file uses the same pattern.
        pawns &= NO_BIT64[s];
        const auto& row = table[s];
        int t = row[0];
        // The double step is tried only inside this branch, so it is never generated across an
        // occupied first square.
        if (t != 255 && pos.board[t] == 0) {
            // With CapturesOnly, a quiet push is kept only when it promotes.
            if (!CapturesOnly || PawnRank[side][t] == 7) add_pawn(list, side, s, t, piece, 0);
            t = row[1];
            if (!CapturesOnly && t != 255 && pos.board[t] == 0) add(list, MakeMyMove(s, t, piece, 0, 0, 0, 0));
        }
        for (int k = 2; k < 4; ++k) {
            t = row[k];
            if (t == 255) continue;
            const int target = pos.board[t];
            if (target && STONECOLOR[target] == opp) {
                add_pawn(list, side, s, t, piece, target);
            } else if (target == 0 && WHICH_COLOR_ENPASS[s] == side + 1 && pos.enpass == t) {
                add(list, MakeMyMove(s, t, piece, 0, 0, 0, 1));
            }
        }
    }
}

template <bool CapturesOnly>
inline void piece_moves(int side, const charboard_typ& pos, MovesQue_typ& list) {
    const U64 occupied = pos.abitpos;
    // Captures-only allows targets on opponent men alone. Otherwise any square not held by an own
    // man is allowed, so quiet moves and captures come out together.
    const U64 mask = CapturesOnly ? pos.cbitpos[side ^ 1] : ~pos.cbitpos[side];
    // Types 2 to 6 are knight, bishop, rook, queen and king, as the switch maps them. Sliders use
    // the full occupancy so each ray stops at the first man.
    for (int type = 2; type <= 6; ++type) {
        const int piece = StoneId[side][type];
        U64 men = pos.pbitpos[piece];
        while (men) {
            const int s = HighestSquare(men);
            men &= NO_BIT64[s];
            U64 targets;
            switch (type) {
            case 2: targets = KnightAttackBit[s]; break;
            case 3: targets = BishopAttackTo(occupied, s); break;
            case 4: targets = RookAttackTo(occupied, s); break;
            case 5: targets = QueenAttackTo(occupied, s); break;
            default: targets = KingAttackBit[s]; break;
            }
            targets &= mask;
            const unsigned int base = MOVE_FROM_PIECE_BIT[piece] | MOVE_FROM_SQ_BIT[s];
            while (targets) {
                const int t = HighestSquare(targets);
                targets &= NO_BIT64[t];
                // The captured-piece field is read from the board, so an empty target gives the
                // same code as a quiet move.
                add(list, base | MOVE_TO_SQ_BIT[t] | MOVE_TO_PIECE_BIT[pos.board[t]]);
            }
        }
        if (!CapturesOnly && type == 6) {
            // Castling right after the king's ordinary moves; all squares the king touches are tested.
            if (side == WHITECOLOR) {
                // Type 6 is the last pass of the loop, so continue only skips castling when the
                // king is off its home square.
                if (pos.board[4] != wKing) continue;
                // Kingside needs the king on 4 and the rook on 7, squares 5 and 6 empty, and 4, 5
                // and 6 unattacked: the king may not castle out of, through or into check.
                if (pos.board[7] == wRook && (pos.castle & WKCASTLE_FLAG) && !pos.board[5] && !pos.board[6] &&
                    !AttackedByColor(pos, BLACKCOLOR, 4) && !AttackedByColor(pos, BLACKCOLOR, 5) &&
                    !AttackedByColor(pos, BLACKCOLOR, 6))
                    add(list, WKCASTLE_MOVE);
                // Queenside also needs square 1 empty, but only 4, 3 and 2 are tested for attack,
                // since the king never crosses square 1.
                if (pos.board[0] == wRook && (pos.castle & WQCASTLE_FLAG) && !pos.board[1] && !pos.board[2] &&
                    !pos.board[3] && !AttackedByColor(pos, BLACKCOLOR, 4) && !AttackedByColor(pos, BLACKCOLOR, 3) &&
                    !AttackedByColor(pos, BLACKCOLOR, 2))
                    add(list, WQCASTLE_MOVE);
            } else {
                if (pos.board[60] != bKing) continue;
                if (pos.board[63] == bRook && (pos.castle & BKCASTLE_FLAG) && !pos.board[61] && !pos.board[62] &&
                    !AttackedByColor(pos, WHITECOLOR, 60) && !AttackedByColor(pos, WHITECOLOR, 61) &&
                    !AttackedByColor(pos, WHITECOLOR, 62))
                    add(list, BKCASTLE_MOVE);
                if (pos.board[56] == bRook && (pos.castle & BQCASTLE_FLAG) && !pos.board[57] && !pos.board[58] &&
                    !pos.board[59] && !AttackedByColor(pos, WHITECOLOR, 60) &&
                    !AttackedByColor(pos, WHITECOLOR, 59) && !AttackedByColor(pos, WHITECOLOR, 58))
                    add(list, BQCASTLE_MOVE);
            }
        }
    }
}
}  // namespace

void GenerateMyMoves(int side, const charboard_typ& pos, MovesQue_typ& list) {
    // count is reset here, so one list can be reused across calls; pawn moves precede piece moves
    // in the result.
    list.count = 0;
    pawn_moves<false>(side, pos, list);
    piece_moves<false>(side, pos, list);
}

void CaptureLegalMoves(int side, const charboard_typ& pos, MovesQue_typ& list) {
    list.count = 0;
    pawn_moves<true>(side, pos, list);
    piece_moves<true>(side, pos, list);
}

int LegalMoves(charboard_typ& b, unsigned* out) {
    MovesQue_typ list;
    GenerateMyMoves(b.turn, b, list);
    // The mover is fixed before the loop, so each test is of the king of the side that moved.
    const int us = b.turn;
    int n = 0;
    for (int i = 0; i < list.count; ++i) {
        // Make, test, unmake: the position is restored after each move, so b ends as it began. out
        // needs room for every generated move.
        DoMove(b, list.entries[i].move);
        if (!b.king_in_attack(us)) out[n++] = list.entries[i].move;
        UndoMove(b);
    }
    return n;
}
