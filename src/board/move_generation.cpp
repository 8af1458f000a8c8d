#include "board/move_generation.h"

#include "board/make_move.h"
#include "board/move.h"

namespace {
// Bits a move word may carry; anything else comes from a damaged or colliding table entry.
constexpr unsigned int kMoveBits = MOVE_FROM_SQ_MASK | MOVE_TO_SQ_MASK | MOVE_FROM_PIECE_MASK | MOVE_TO_PIECE_MASK |
                                   MOVE_ProCasEp_MASK;

struct CastleRule {
    unsigned int move;
    int colour, right, rook_square, rook, king_square, passed_square;
    U64 between;
};
constexpr CastleRule kCastleRules[4] = {
    {WKCASTLE_MOVE, WHITECOLOR, WKCASTLE_FLAG, 7, wRook, 4, 5, (1ULL << 5) | (1ULL << 6)},
    {WQCASTLE_MOVE, WHITECOLOR, WQCASTLE_FLAG, 0, wRook, 4, 3, (1ULL << 1) | (1ULL << 2) | (1ULL << 3)},
    {BKCASTLE_MOVE, BLACKCOLOR, BKCASTLE_FLAG, 63, bRook, 60, 61, (1ULL << 61) | (1ULL << 62)},
    {BQCASTLE_MOVE, BLACKCOLOR, BQCASTLE_FLAG, 56, bRook, 60, 59, (1ULL << 57) | (1ULL << 58) | (1ULL << 59)},
};

// Castling is accepted only as the exact constant of the side to move, with its right, the rook
// in the corner, the squares between empty and the king's start and passing squares safe.
int castle_playable(const Position& b, unsigned int move, int us) {
    for (const CastleRule& r : kCastleRules) {
        if (r.move != move || r.colour != us) continue;
        return (b.castling & r.right) && b.board[r.rook_square] == r.rook && !(b.occupied_bb & r.between) &&
               !AttackedByColor(b, us ^ 1, r.king_square) && !AttackedByColor(b, us ^ 1, r.passed_square);
    }
    return 0;
}

int pawn_playable(const Position& b, unsigned int move, int us, int from, int to, int target) {
    const int step = us == WHITECOLOR ? to - from : from - to;
    const int file = Sqfile[from];
    const int rank = PawnRank[us][from];
    if (move & MOVE_EP_MASK) {
        // The passed pawn must stand behind the target square, beside this pawn.
        const int passed = us == WHITECOLOR ? to - 8 : to + 8;
        const bool diagonal = (step == 7 && file != (us == WHITECOLOR ? 0 : 7)) ||
                              (step == 9 && file != (us == WHITECOLOR ? 7 : 0));
        return to == b.ep_square && rank == 4 && diagonal && b.board[passed] == PieceOf[us ^ 1][1];
    }
    if (step == 16) {
        const int between = to ^ 8;
        return rank == 1 && !IsPromoteMove(move) && target == 0 && b.board[between] == 0;
    }
    // Promotion flags belong exactly to moves onto the last rank.
    if ((rank == 6) != IsPromoteMove(move)) return 0;
    if (step == 8) return target == 0;
    if (step == 7) return file != (us == WHITECOLOR ? 0 : 7) && target != 0;
    if (step == 9) return file != (us == WHITECOLOR ? 7 : 0) && target != 0;
    return 0;
}

inline void add(MoveList& list, unsigned int move) {
    MoveEntry& e = list.entries[list.count++];
    e.move = move;
    e.value = 0;
}

// Appends the move, expanded into queen, rook, bishop and knight promotions on the last rank.
inline void add_pawn(MoveList& list, int side, int from, int to, int piece, int captured) {
    unsigned int base = MOVE_FROM_PIECE_BIT[piece] | MOVE_TO_PIECE_BIT[captured] | MOVE_TO_SQ_BIT[to] |
                        MOVE_FROM_SQ_BIT[from];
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
inline void pawn_moves(int side, const Position& pos, MoveList& list) {
    const int piece = PieceOf[side][1];
    const int opp = side ^ 1;
    const auto& table = side == WHITECOLOR ? WPawnArrivalAndAttackPos : BPawnArrivalAndAttackPos;
    U64 pawns = pos.piece_bb[piece];
    while (pawns) {
        const int s = HighestSquare(pawns);
        pawns &= NO_BIT64[s];
        const auto& row = table[s];
        int t = row[0];
        if (t != 255 && pos.board[t] == 0) {
            if (!CapturesOnly || PawnRank[side][t] == 7) add_pawn(list, side, s, t, piece, 0);
            t = row[1];
            if (!CapturesOnly && t != 255 && pos.board[t] == 0) add(list, EncodeMove(s, t, piece, 0, 0, 0, 0));
        }
        for (int k = 2; k < 4; ++k) {
            t = row[k];
            if (t == 255) continue;
            const int target = pos.board[t];
            if (target && PieceColour[target] == opp) {
                add_pawn(list, side, s, t, piece, target);
            } else if (target == 0 && WHICH_COLOR_ENPASS[s] == side + 1 && pos.ep_square == t) {
                add(list, EncodeMove(s, t, piece, 0, 0, 0, 1));
            }
        }
    }
}

template <bool CapturesOnly>
inline void piece_moves(int side, const Position& pos, MoveList& list) {
    const U64 occupied = pos.occupied_bb;
    const U64 mask = CapturesOnly ? pos.colour_bb[side ^ 1] : ~pos.colour_bb[side];
    for (int type = 2; type <= 6; ++type) {
        const int piece = PieceOf[side][type];
        U64 men = pos.piece_bb[piece];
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
                add(list, base | MOVE_TO_SQ_BIT[t] | MOVE_TO_PIECE_BIT[pos.board[t]]);
            }
        }
        if (!CapturesOnly && type == 6) {
            // Castling right after the king's ordinary moves; all squares the king touches are tested.
            if (side == WHITECOLOR) {
                if (pos.board[4] != wKing) continue;
                if (pos.board[7] == wRook && (pos.castling & WKCASTLE_FLAG) && !pos.board[5] && !pos.board[6] &&
                    !AttackedByColor(pos, BLACKCOLOR, 4) && !AttackedByColor(pos, BLACKCOLOR, 5) &&
                    !AttackedByColor(pos, BLACKCOLOR, 6))
                    add(list, WKCASTLE_MOVE);
                if (pos.board[0] == wRook && (pos.castling & WQCASTLE_FLAG) && !pos.board[1] && !pos.board[2] &&
                    !pos.board[3] && !AttackedByColor(pos, BLACKCOLOR, 4) && !AttackedByColor(pos, BLACKCOLOR, 3) &&
                    !AttackedByColor(pos, BLACKCOLOR, 2))
                    add(list, WQCASTLE_MOVE);
            } else {
                if (pos.board[60] != bKing) continue;
                if (pos.board[63] == bRook && (pos.castling & BKCASTLE_FLAG) && !pos.board[61] && !pos.board[62] &&
                    !AttackedByColor(pos, WHITECOLOR, 60) && !AttackedByColor(pos, WHITECOLOR, 61) &&
                    !AttackedByColor(pos, WHITECOLOR, 62))
                    add(list, BKCASTLE_MOVE);
                if (pos.board[56] == bRook && (pos.castling & BQCASTLE_FLAG) && !pos.board[57] && !pos.board[58] &&
                    !pos.board[59] && !AttackedByColor(pos, WHITECOLOR, 60) &&
                    !AttackedByColor(pos, WHITECOLOR, 59) && !AttackedByColor(pos, WHITECOLOR, 58))
                    add(list, BQCASTLE_MOVE);
            }
        }
    }
}
}  // namespace

void GenerateMoves(int side, const Position& pos, MoveList& list) {
    list.count = 0;
    pawn_moves<false>(side, pos, list);
    piece_moves<false>(side, pos, list);
}

void GenerateCaptures(int side, const Position& pos, MoveList& list) {
    list.count = 0;
    pawn_moves<true>(side, pos, list);
    piece_moves<true>(side, pos, list);
}

int LegalMoves(Position& b, unsigned* out) {
    MoveList list;
    GenerateMoves(b.turn, b, list);
    const int us = b.turn;
    int n = 0;
    for (int i = 0; i < list.count; ++i) {
        DoMove(b, list.entries[i].move);
        if (!b.in_check(us)) out[n++] = list.entries[i].move;
        UndoMove(b);
    }
    return n;
}

bool PlayUciMove(Position& pos, const std::string& text) {
    unsigned int move = ParseUciMove(text, pos);
    if (move == NULL_MOVE || PieceColour[MoveFromPiece(move)] != pos.turn) return false;
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    bool generated = false;
    for (int i = 0; i < list.count && !generated; ++i) generated = list.entries[i].move == move;
    if (!generated || pos.undo_count >= MAX_UNDO) return false;
    const int us = pos.turn;
    DoMove(pos, move);
    if (pos.in_check(us)) {
        UndoMove(pos);
        return false;
    }
    return true;
}

int IsPlayableMove(const Position& board, unsigned int& move) {
    const int us = board.turn;
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int piece = board.board[from], target = board.board[to];
    if (piece == 0 || PieceColour[piece] != us) return 0;
    if (target != 0 && PieceColour[target] != (us ^ 1)) return 0;
    // A colliding table entry may carry any word: make relies on the piece fields, never takes a
    // king, and knows only one special kind per move.
    if (MoveFromPiece(move) != piece || MoveToPiece(move) != target || PieceTypeOf[target] == 6) return 0;
    if ((move & ~kMoveBits) != 0 || std::popcount(move & MOVE_ProCasEp_MASK) > 1) return 0;

    if (move & MOVE_CASTLE_MASK) return castle_playable(board, move, us);
    if (PieceTypeOf[piece] == 1) return pawn_playable(board, move, us, from, to, target);
    if (move & (MOVE_EP_MASK | MOVE_PROMOTE_MASK)) return 0;
    return (PieceAttackTo_NoFriendFire(board, piece, from) & BIT64[to]) != 0;
}
