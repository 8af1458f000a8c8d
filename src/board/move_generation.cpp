#include "board/move_generation.h"

#include "board/make_move.h"
#include "board/move.h"

namespace {
// Bits a move word may carry; anything else comes from a damaged or colliding table entry.
constexpr unsigned int kMoveBits = MOVE_FROM_SQ_MASK | MOVE_TO_SQ_MASK | MOVE_FROM_PIECE_MASK | MOVE_TO_PIECE_MASK |
                                   MOVE_ProCasEp_MASK;

// Right r stands, the squares between king, rook and their targets are empty, and no square of
// the king's path is attacked. Whether the king ends in check once the rook has moved is left to
// the legality test after make, as for every move.
inline bool castle_allowed(const Position& pos, int r) {
    if (!(pos.castling & CASTLE_RIGHT_FLAG[r]) || (pos.occupied_bb & pos.castle_empty[r])) return false;
    const int them = (r / 2) ^ 1;
    for (U64 path = pos.castle_path[r]; path; path &= path - 1)
        if (AttackedByColor(pos, them, LowestSquare(path))) return false;
    return true;
}

// Castling is accepted only as the position's own castle word for a right of the side to move.
int castle_playable(const Position& b, unsigned int move, int us) {
    for (int r = 2 * us; r < 2 * us + 2; ++r)
        if (b.castle_move[r] == move) return castle_allowed(b, r);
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
        // Castling after the king's ordinary moves, king side first.
        if (!CapturesOnly && type == 6)
            for (int r = 2 * side; r < 2 * side + 2; ++r)
                if (castle_allowed(pos, r)) add(list, pos.castle_move[r]);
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
    if (us == BLACKCOLOR) ++pos.fullmove_number;
    return true;
}

int IsPlayableMove(const Position& board, unsigned int& move) {
    const int us = board.turn;
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int piece = board.board[from], target = board.board[to];
    // A Chess960 castle lands on its own rook: it is checked before the capture rules.
    if (move & MOVE_CASTLE_MASK) return (move & ~kMoveBits) == 0 && castle_playable(board, move, us);
    if (piece == 0 || PieceColour[piece] != us) return 0;
    if (target != 0 && PieceColour[target] != (us ^ 1)) return 0;
    // A colliding table entry may carry any word: make relies on the piece fields, never takes a
    // king, and knows only one special kind per move.
    if (MoveFromPiece(move) != piece || MoveToPiece(move) != target || PieceTypeOf[target] == 6) return 0;
    if ((move & ~kMoveBits) != 0 || std::popcount(move & MOVE_ProCasEp_MASK) > 1) return 0;

    if (PieceTypeOf[piece] == 1) return pawn_playable(board, move, us, from, to, target);
    if (move & (MOVE_EP_MASK | MOVE_PROMOTE_MASK)) return 0;
    return (PieceAttackTo_NoFriendFire(board, piece, from) & BIT64[to]) != 0;
}
