/*
 * Derives the evaluation's material summary from piece counts alone. The summary holds a
 * recogniser code for a few small endings, per-side flags, how much of its lead each side may
 * keep, the game phase and the weighted material balance. count_side builds one SideCount per
 * colour, and each helper takes them as (me, opp) or (White, Black).
 */
#include "eval/material.h"

#include <bit>
#include <cstdlib>

#include "eval/weights.h"

namespace eval {
namespace {
struct SideCount {
    int P, N, B, R, Q;
    int men;  // all but the king
    int maj, min, tot;
};

SideCount count_side(const int* piece_count, int colour) {
    SideCount s{};
    // Black piece codes are the White ones plus 6.
    const int base = colour == WHITECOLOR ? 0 : 6;
    s.P = piece_count[wPawn + base];
    s.N = piece_count[wKnight + base];
    s.B = piece_count[wBishop + base];
    s.R = piece_count[wRook + base];
    s.Q = piece_count[wQueen + base];
    s.men = s.P + s.N + s.B + s.R + s.Q;
    // A queen counts as two rooks and a major as two minors, so queen, rook and bishop give tot =
    // 4 + 2 + 1 = 7.
    s.maj = 2 * s.Q + s.R;
    s.min = s.B + s.N;
    s.tot = 2 * s.maj + s.min;
    return s;
}

// How much of its advantage a side can keep (sixteenths), judged from the counts alone.
int draw_scale_of(const SideCount& me, const SideCount& opp) {
    // Without pawns a lone minor keeps nothing, and two knights keep 1 only against bare pawns.
    // Two bishops against a knight keep half. A lead of at most one minor with maj at most 2 keeps
    // 2, as rook against bishop does.
    if (me.P == 0) {
        if (me.tot == 1) return 0;
        if (me.tot == 2 && me.N == 2) return (opp.tot != 0 || opp.P == 0) ? 0 : 1;
        if (me.tot == 2 && me.B == 2 && opp.tot == 1 && opp.N == 1) return 8;
        if (me.tot - opp.tot <= 1 && me.maj <= 2) return 2;
    } else if (me.P == 1) {
        // The defender may give up a piece for the lone pawn.
        int opp_tot;
        // The opponent's total drops by the minor, or failing that the rook, it may give for the
        // pawn; with neither the scale stays 16. Bishop and pawn against a knight gives 4.
        if (opp.min != 0)
            opp_tot = opp.tot - 1;
        else if (opp.R != 0)
            opp_tot = opp.tot - 2;
        else
            return 16;
        if (me.tot == 1 || (me.tot == 2 && me.N == 2)) return 4;
        if (me.tot - opp_tot <= 1 && me.maj <= 2) return 8;
    }
    return 16;
}

uint8_t colour_flags_of(const SideCount& me, const SideCount& opp) {
    uint8_t flags = 0;
    if (me.B + me.P == me.men && me.P >= 1) {
        flags |= MatRookPawnFlag;
        if (me.B <= 1 && opp.men > opp.P) flags |= MatBishopFlag;
    }
    if (me.men == 2 && me.N == 1 && me.P == 1 && opp.men > opp.P) flags |= MatKnightFlag;
    // MatKingFlag is set when the opponent has a queen and at least two pieces counting it; the
    // king terms read it.
    if (opp.Q >= 1 && opp.Q + opp.R + opp.B + opp.N >= 2) flags |= MatKingFlag;
    return flags;
}

uint8_t recogniser_of(const SideCount& w, const SideCount& b) {
    if (w.men == 1 && b.men == 1) {
        if (w.Q == 1 && b.Q == 1) return MAT_KQKQ;
        if (w.Q == 1 && b.P == 1) return MAT_KQKP;
        if (w.P == 1 && b.Q == 1) return MAT_KPKQ;
        if (w.R == 1 && b.R == 1) return MAT_KRKR;
        if (w.R == 1 && b.P == 1) return MAT_KRKP;
        if (w.P == 1 && b.R == 1) return MAT_KPKR;
        if (w.B == 1 && b.P == 1) return MAT_KBKP;
        if (w.P == 1 && b.B == 1) return MAT_KPKB;
        if (w.N == 1 && b.P == 1) return MAT_KNKP;
        if (w.P == 1 && b.N == 1) return MAT_KPKN;
    } else if (w.men == 2 && b.men == 0) {
        if (w.N == 1 && w.P == 1) return MAT_KNPK;
    } else if (w.men == 0 && b.men == 2) {
        if (b.N == 1 && b.P == 1) return MAT_KKNP;
    } else if (w.men == 2 && b.men == 1) {
        if (w.R == 1 && w.P == 1 && b.R == 1) return MAT_KRPKR;
        if (w.B == 1 && w.P == 1 && b.B == 1) return MAT_KBPKB;
    } else if (w.men == 1 && b.men == 2) {
        if (w.R == 1 && b.R == 1 && b.P == 1) return MAT_KRKRP;
        if (w.B == 1 && b.B == 1 && b.P == 1) return MAT_KBKBP;
    }
    return MAT_NONE;
}
}  // namespace

void ComputeMaterial(MaterialInfo* info, const Position* pos) {
    const SideCount w = count_side(pos->piece_count, WHITECOLOR);
    const SideCount b = count_side(pos->piece_count, BLACKCOLOR);

    info->recogniser = recogniser_of(w, b);

    info->flags = 0;
    if (w.N + w.R + w.Q + b.N + b.R + b.Q == 0 && w.B == 1 && b.B == 1 && std::abs(w.P - b.P) <= 2)
        info->flags |= DrawBishopFlag;

    info->draw_scale[WHITECOLOR] = static_cast<uint8_t>(draw_scale_of(w, b));
    info->draw_scale[BLACKCOLOR] = static_cast<uint8_t>(draw_scale_of(b, w));
    info->colour_flags[WHITECOLOR] = colour_flags_of(w, b);
    info->colour_flags[BLACKCOLOR] = colour_flags_of(b, w);
    // Bare queens or bare rooks set both scales to 0, so EvaluateWithPawns returns the draw value.
    if (info->recogniser == MAT_KQKQ || info->recogniser == MAT_KRKR)
        info->draw_scale[WHITECOLOR] = info->draw_scale[BLACKCOLOR] = 0;

    int phase = TotalPhase - (w.P + b.P) * PawnPhase - (w.N + b.N) * KnightPhase - (w.B + b.B) * BishopPhase -
                (w.R + b.R) * RookPhase - (w.Q + b.Q) * QueenPhase;
    if (phase < 0) phase = 0;
    // Scaled to 0..256 with rounding; a phase equal to TotalPhase, with no pieces or pawns left,
    // gives exactly 256.
    info->phase = static_cast<int16_t>((phase * 256 + TotalPhase / 2) / TotalPhase);

    int op = PawnOpening * (w.P - b.P) + KnightOpening * (w.N - b.N) + BishopOpening * (w.B - b.B) +
             RookOpening * (w.R - b.R) + QueenOpening * (w.Q - b.Q);
    int eg = PawnEndgame * (w.P - b.P) + KnightEndgame * (w.N - b.N) + BishopEndgame * (w.B - b.B) +
             RookEndgame * (w.R - b.R) + QueenEndgame * (w.Q - b.Q);
    // The pair counts even when both bishops run on squares of one colour.
    if (w.B >= 2) {
        op += BishopPairOpening;
        eg += BishopPairEndgame;
    }
    if (b.B >= 2) {
        op -= BishopPairOpening;
        eg -= BishopPairEndgame;
    }
    // MaterialWeight is in 256ths and the result is stored in 16 bits.
    info->opening = static_cast<int16_t>((op * MaterialWeight) / 256);
    info->endgame = static_cast<int16_t>((eg * MaterialWeight) / 256);
}

}  // namespace eval
