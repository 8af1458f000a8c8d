/*
 * Recognises drawn pawn endings and writes the result into a two-entry scale array.
 * ApplyDrawRecognisers first runs three checks for each side, driven by the material flags and
 * lone-pawn data it receives. When the material names one of the endings handled here and each
 * side has one king, it builds a normalised list with DrawInitList and passes it to one
 * recogniser. On success, that recogniser's result sets both scales to 1. Every recogniser reads
 * the list as if the pawn's side were White with its pawn on files a to d, so each serves two
 * material cases.
 */
#include "eval/draw.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "eval/tables.h"

namespace eval {
namespace {
// Squares are rank * 8 + file from a1 = 0, so A7 is 6 * 8 + 0 = 48.
constexpr int A7 = 48, B7 = 49, C7 = 50, D7 = 51, E7 = 52, G7 = 54, H7 = 55;
constexpr int A8 = 56, B8 = 57, C8 = 58, D8 = 59, E8 = 60;

// The men of one side in the order the recognisers read them: king, queens, rooks, bishops,
// knights, pawns, each kind by increasing square.
int list_side(int* out, const Position* pos, int colour) {
    int n = 0;
    // Kinds run from index 6 down to 1, and b &= b - 1 drops the lowest bit each turn; the count
    // returned lets the caller append the other side after this one.
    for (int type = 6; type >= 1; --type)
        for (U64 b = pos->piece_bb[PieceOf[colour][type]]; b; b &= b - 1) out[n++] = LowestSquare(b);
    return n;
}


// Asks only whether a bishop of the side runs on the square's colour, not whether it attacks it
// now.
bool BishopCanAttack(const Position* pos, int square, int colour) {
    for (U64 b = pos->piece_bb[PieceOf[colour][3]]; b; b &= b - 1)
        if (SqColor[LowestSquare(b)] == SqColor[square]) return true;
    return false;
}

void DrawInitList(DrawPieceList* list, const Position* pos, int pawn_colour) {
    int n = list_side(list->square, pos, pawn_colour);
    n += list_side(list->square + n, pos, pawn_colour ^ 1);
    list->square[n] = -1;

    const U64 pawns = pos->piece_bb[PieceOf[pawn_colour][1]];
    // XOR 7 mirrors the file and XOR 56 the rank: a black pawn on g2 (14) becomes 14 ^ 7 ^ 56 =
    // 49, b7. Only the lowest pawn decides the mirror, and with no pawn the file is kept.
    const int flip_file = pawns && Sqfile[LowestSquare(pawns)] >= 4 ? 7 : 0;
    const int flip_rank = pawn_colour == BLACKCOLOR ? 56 : 0;
    for (int i = 0; i < n; ++i) list->square[i] ^= flip_file ^ flip_rank;
}

// The list holds the pawn side's king and pawn, then the other king and queen; d is the distance
// that king must exceed to the corner. Example: pawn a7, king b7, White to move gives d = 3, so a
// king on e4, 4 from a8, draws.
bool draw_kpkq(const DrawPieceList* list, int turn) {
    const int wk = list->square[0], wp = list->square[1], bk = list->square[2], bq = list->square[3];
    int d, corner;
    if (wp == A7) {
        corner = A8;
        if (wk == B7 || wk == B8) {
            d = turn == WHITECOLOR ? 3 : 4;
        } else if (wk == A8 || ((wk == C7 || wk == C8) && bq != A8)) {
            // With Black to move, these placings count as drawn only with the queen on the b-file.
            if (turn == BLACKCOLOR && Sqfile[bq] != 1) return false;
            d = 4;
        } else {
            return false;
        }
    } else if (wp == C7) {
        corner = C8;
        if (wk == C8) {
            d = turn == WHITECOLOR ? 4 : 5;
        } else if (wk == B7 || wk == B8 || wk == D7 || wk == D8) {
            d = (wk == B7 || wk == B8) ? 3 : 4;
            int sq[3] = {bq, C7, wk};
            std::sort(sq, sq + 3);
            if (SameLineBits[sq[0]][sq[2]] & BIT64[sq[1]]) ++d;
            if (turn == WHITECOLOR) --d;
        } else if ((wk == A7 || wk == A8) && bq != C8) {
            if (turn == BLACKCOLOR && Sqfile[bq] != 1) return false;
            d = 3;
        } else if ((wk == E7 || wk == E8) && bq != C8) {
            if (turn == BLACKCOLOR && Sqfile[bq] != 3) return false;
            d = 4;
        } else {
            return false;
        }
    } else {
        return false;
    }
    return SquareDistance[bk][corner] > d;
}

// The king must touch the pawn, or stand two files off on the same or a next rank; in that case,
// with Black to move, the rook must stand on the file between them. d sums both men's distances to
// the promotion square and is then adjusted for the king, the rook and the turn.
bool draw_kpkr(const DrawPieceList* list, int turn) {
    const int wk = list->square[0], wp = list->square[1], bk = list->square[2], br = list->square[3];
    const int prom = Sqfile[wp] + 56;
    const int king_pawn = SquareDistance[wk][wp];
    if (king_pawn == 2 && std::abs(Sqrank[wk] - Sqrank[wp]) <= 1) {
        if (turn == BLACKCOLOR && Sqfile[br] != (Sqfile[wk] + Sqfile[wp]) / 2) return false;
    } else if (king_pawn != 1) {
        return false;
    }
    int d = SquareDistance[wk][prom] + SquareDistance[wp][prom];
    if (wk == prom) ++d;
    if (wk == wp + 8) {
        // A king straight in front of a rook-file pawn never counts as a draw here.
        if (Sqfile[wp] == 0) return false;
        ++d;
    }
    if (Sqfile[br] != Sqfile[wp] && Sqrank[br] != 7) --d;
    if (turn == WHITECOLOR) --d;
    return SquareDistance[bk][prom] > d;
}

// Walks from the square ahead of the pawn up to promotion; true if the bishop stands on one, or if
// BishopAttackBit holds it with no blocker in the SameLineBits entry between.
bool BishopStopsPath(int pawn, int bishop, U64 blockers) {
    const int prom = Sqfile[pawn] + 56;
    for (int t = pawn + 8; t <= prom; t += 8) {
        if (t == bishop) return true;
        if ((BishopAttackBit[bishop] & BIT64[t]) && (SameLineBits[bishop][t] & blockers) == 0) return true;
    }
    return false;
}

bool draw_kpkb(const DrawPieceList* list, int) {
    const int wk = list->square[0], wp = list->square[1], bk = list->square[2], bb = list->square[3];
    return BishopStopsPath(wp, bb, BIT64[wk] | BIT64[wp] | BIT64[bk]);
}

bool draw_kpkn(const DrawPieceList* list, int) {
    const int wp = list->square[1], bn = list->square[3];
    int last = Sqfile[wp] + 56;
    // On the rook file the knight cannot hold the corner square itself.
    if (Sqfile[wp] == 0) last -= 8;
    // Knight moves are not blocked, so standing on or covering any square ahead is enough.
    for (int t = wp + 8; t <= last; t += 8)
        if (t == bn || (KnightAttackBit[bn] & BIT64[t])) return true;
    return false;
}

bool draw_knpk(const DrawPieceList* list, int) {
    // The side's men are king, knight and pawn, so the pawn is third in the list.
    const int wp = list->square[2], bk = list->square[3];
    return wp == A7 && SquareDistance[bk][A8] <= 1;
}

bool draw_krpkr(const DrawPieceList* list, int) {
    const int wk = list->square[0], wr = list->square[1], wp = list->square[2], bk = list->square[3],
              br = list->square[4];
    const int prom = Sqfile[wp] + 56;
    // Also drawn: the king ahead on the pawn's file; or rook on the promotion square, pawn on the
    // seventh, king on g7 or h7, rook on the pawn's file, with the attacking king more than 1
    // square from the pawn (2 if the rook is on ranks 1 to 3).
    if (bk == prom) return Sqfile[br] > Sqfile[wp];
    if (Sqfile[bk] == Sqfile[wp] && Sqrank[bk] > Sqrank[wp]) return true;
    if (wr == prom && Sqrank[wp] == 6 && (bk == G7 || bk == H7) && Sqfile[br] == Sqfile[wp])
        return SquareDistance[wk][wp] > (Sqrank[br] <= 2 ? 1 : 2);
    return false;
}

bool draw_kbpkb(const DrawPieceList* list, int) {
    const int wk = list->square[0], wb = list->square[1], wp = list->square[2], bk = list->square[3],
              bb = list->square[4];
    // Bishops on the same colour never count as a draw here.
    if (SqColor[wb] == SqColor[bb]) return false;
    return BishopStopsPath(wp, bb, BIT64[wk] | BIT64[wb] | BIT64[wp] | BIT64[bk]);
}
}  // namespace

void ApplyDrawRecognisers(const Position* pos, const MaterialInfo* mat,
                                  const PawnInfo* pawns, int scale[2]) {
    // The three checks write scale[me] in turn, so the last match decides: a 0 from the rook-pawn
    // check becomes 1 if a later check matches too.
    for (int me = 0; me < 2; ++me) {
        const int opp = me ^ 1;
        const int flags = mat->colour_flags[me];
        const int lone = pawns->lone_file_pawn[me];
        const int opp_king = pos->king_square[opp];

        if ((flags & MatRookPawnFlag) && lone != NO_LONE_PAWN && (Sqfile[lone] == 0 || Sqfile[lone] == 7)) {
            const int prom = Sqfile[lone] + PromoteBase[me];
            if (SquareDistance[opp_king][prom] <= 1 && !BishopCanAttack(pos, prom, me)) scale[me] = 0;
        }
        if ((flags & MatBishopFlag) && lone != NO_LONE_PAWN) {
            if (Sqfile[opp_king] == Sqfile[lone] && PawnRank[me][opp_king] > PawnRank[me][lone] &&
                !BishopCanAttack(pos, opp_king, me))
                scale[me] = 1;
        }
        if (flags & MatKnightFlag) {
            // Unlike the checks above, this takes the side's lowest-square pawn from its bitboard,
            // not the lone file pawn.
            const int pawn = LowestSquare(pos->piece_bb[PieceOf[me][1]]);
            if (Sqfile[opp_king] == Sqfile[pawn] && PawnRank[me][opp_king] > PawnRank[me][pawn] &&
                PawnRank[me][pawn] <= 5)
                scale[me] = 1;
        }
    }

    // The recognisers read the men by their place in the list, which needs one king a side.
    if (mat->recogniser == MAT_NONE || pos->piece_count[wKing] != 1 || pos->piece_count[bKing] != 1) return;

    int pawn_colour = WHITECOLOR;
    bool (*recognise)(const DrawPieceList*, int) = nullptr;
    switch (mat->recogniser) {
    case MAT_KPKQ: recognise = &draw_kpkq; break;
    case MAT_KQKP: recognise = &draw_kpkq; pawn_colour = BLACKCOLOR; break;
    case MAT_KPKR: recognise = &draw_kpkr; break;
    case MAT_KRKP: recognise = &draw_kpkr; pawn_colour = BLACKCOLOR; break;
    case MAT_KPKB: recognise = &draw_kpkb; break;
    case MAT_KBKP: recognise = &draw_kpkb; pawn_colour = BLACKCOLOR; break;
    case MAT_KPKN: recognise = &draw_kpkn; break;
    case MAT_KNKP: recognise = &draw_kpkn; pawn_colour = BLACKCOLOR; break;
    case MAT_KNPK: recognise = &draw_knpk; break;
    case MAT_KKNP: recognise = &draw_knpk; pawn_colour = BLACKCOLOR; break;
    case MAT_KRPKR: recognise = &draw_krpkr; break;
    case MAT_KRKRP: recognise = &draw_krpkr; pawn_colour = BLACKCOLOR; break;
    case MAT_KBPKB: recognise = &draw_kbpkb; break;
    case MAT_KBKBP: recognise = &draw_kbpkb; pawn_colour = BLACKCOLOR; break;
    default: return;
    }
    DrawPieceList list;
    DrawInitList(&list, pos, pawn_colour);
    // The list is seen from the pawn's side, so for Black's pawn the side to move flips too.
    const int turn = pawn_colour == WHITECOLOR ? pos->turn : pos->turn ^ 1;
    // A recognised draw overrides whatever the checks above wrote for either side.
    if (recognise(&list, turn)) scale[WHITECOLOR] = scale[BLACKCOLOR] = 1;
}

}  // namespace eval
