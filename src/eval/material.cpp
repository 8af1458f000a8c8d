#include <bit>
#include <cstdlib>

#include "eval/evaluation.h"

namespace {
struct SideCount {
    int P, N, B, R, Q;
    int men;  // all but the king
    int maj, min, tot;
};

SideCount count_side(const int* npiece, int colour) {
    SideCount s{};
    const int base = colour == WHITECOLOR ? 0 : 6;
    s.P = npiece[wPawn + base];
    s.N = npiece[wKnight + base];
    s.B = npiece[wBishop + base];
    s.R = npiece[wRook + base];
    s.Q = npiece[wQueen + base];
    s.men = s.P + s.N + s.B + s.R + s.Q;
    s.maj = 2 * s.Q + s.R;
    s.min = s.B + s.N;
    s.tot = 2 * s.maj + s.min;
    return s;
}

// How much of its advantage a side can keep (sixteenths), judged from the counts alone.
int draw_scale_of(const SideCount& me, const SideCount& opp) {
    if (me.P == 0) {
        if (me.tot == 1) return 0;
        if (me.tot == 2 && me.N == 2) return (opp.tot != 0 || opp.P == 0) ? 0 : 1;
        if (me.tot == 2 && me.B == 2 && opp.tot == 1 && opp.N == 1) return 8;
        if (me.tot - opp.tot <= 1 && me.maj <= 2) return 2;
    } else if (me.P == 1) {
        // The defender may give up a piece for the lone pawn.
        int opp_tot;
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
    using E = ZevorEvaluation_t;
    uint8_t flags = 0;
    if (me.B + me.P == me.men && me.P >= 1) {
        flags |= E::MatRookPawnFlag;
        if (me.B <= 1 && opp.men > opp.P) flags |= E::MatBishopFlag;
    }
    if (me.men == 2 && me.N == 1 && me.P == 1 && opp.men > opp.P) flags |= E::MatKnightFlag;
    if (opp.Q >= 1 && opp.Q + opp.R + opp.B + opp.N >= 2) flags |= E::MatKingFlag;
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

void ZevorEvaluation_t::material_get_info(ZevorMaterialInfo_t* info, const charboard_typ* pos) const {
    const SideCount w = count_side(pos->npiece, WHITECOLOR);
    const SideCount b = count_side(pos->npiece, BLACKCOLOR);

    info->recogniser = recogniser_of(w, b);

    info->flags = 0;
    if (w.N + w.R + w.Q + b.N + b.R + b.Q == 0 && w.B == 1 && b.B == 1 && std::abs(w.P - b.P) <= 2)
        info->flags |= DrawBishopFlag;

    info->draw_scale[WHITECOLOR] = static_cast<uint8_t>(draw_scale_of(w, b));
    info->draw_scale[BLACKCOLOR] = static_cast<uint8_t>(draw_scale_of(b, w));
    info->colour_flags[WHITECOLOR] = colour_flags_of(w, b);
    info->colour_flags[BLACKCOLOR] = colour_flags_of(b, w);
    if (info->recogniser == MAT_KQKQ || info->recogniser == MAT_KRKR)
        info->draw_scale[WHITECOLOR] = info->draw_scale[BLACKCOLOR] = 0;

    int phase = TotalPhase - (w.P + b.P) * PawnPhase - (w.N + b.N) * KnightPhase - (w.B + b.B) * BishopPhase -
                (w.R + b.R) * RookPhase - (w.Q + b.Q) * QueenPhase;
    if (phase < 0) phase = 0;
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
    info->opening = static_cast<int16_t>((op * MaterialWeight) / 256);
    info->endgame = static_cast<int16_t>((eg * MaterialWeight) / 256);
}

void ZevorEvaluation_t::compute_pawn_file(charboard_typ* pos) const {
    for (auto& colour : pos->pawn_file_bits)
        for (int& bits : colour) bits = 0;
    for (int colour = 0; colour < 2; ++colour)
        for (U64 b = pos->pbitpos[StoneId[colour][1]]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            pos->pawn_file_bits[colour][Sqfile[sq]] |= 1 << PawnRank[colour][sq];
        }
}

void ZevorEvaluation_t::pawn_get_info(ZevorPawnInfo_t* info, charboard_typ* pos) const {
    int op[2] = {0, 0}, eg[2] = {0, 0};
    for (int me = 0; me < 2; ++me) {
        const int opp = me ^ 1;
        const int* own_bits = pos->pawn_file_bits[me];
        const int* opp_bits = pos->pawn_file_bits[opp];
        // Files right of h read the always-empty entries 8..15; the file left of a reads 0.
        auto own = [&](int x) -> unsigned { return x < 0 ? 0u : static_cast<unsigned>(own_bits[x]); };
        auto enemy = [&](int x) -> unsigned { return x < 0 ? 0u : MaskFlip[opp_bits[x]]; };

        unsigned file_mask = 0;
        info->pawn_flags[me] = 0;
        info->passed_files[me] = 0;

        for (U64 b = pos->pbitpos[StoneId[me][1]]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            const int f = Sqfile[sq], r = PawnRank[me][sq];

            file_mask |= 1u << f;
            if (r == 1) info->pawn_flags[me] |= BackRankFlag;

            const unsigned t1 = own(f - 1) | own(f + 1);
            const unsigned t2 = own(f) | enemy(f);
            const unsigned enemy_sides = enemy(f - 1) | enemy(f + 1);

            const bool doubled = (own(f) & RanksBelow[r]) != 0;
            const bool isolated = t1 == 0;
            bool backward = false;
            if (!isolated && (t1 & RanksUpTo[r]) == 0) {
                backward = true;
                if ((t1 & RanksNext1[r]) != 0) {
                    if ((t2 & RanksNext1[r]) == 0 && (enemy_sides & RanksNext2[r]) == 0) backward = false;
                } else if (r == 1 && (t1 & RankBit[3]) != 0) {
                    if ((t2 & RanksNext2[1]) == 0 && (enemy_sides & RanksNext3[1]) == 0) backward = false;
                }
            }

            const bool open = (t2 & RanksAbove[r]) == 0;
            bool candidate = false;
            if (open) {
                if ((enemy_sides & RanksAbove[r]) == 0) {
                    info->passed_files[me] |= static_cast<uint8_t>(1u << f);
                } else {
                    const int support = MaskCount[own(f - 1) & RanksUpTo[r]] + MaskCount[own(f + 1) & RanksUpTo[r]] -
                                        MaskCount[enemy(f - 1) & RanksAbove[r]] -
                                        MaskCount[enemy(f + 1) & RanksAbove[r]];
                    // A pawn on its first rank has no rank behind it.
                    const unsigned behind = r > 0 ? RankBit[r - 1] : 0;
                    const int near = MaskCount[own(f - 1) & behind] + MaskCount[own(f + 1) & behind] -
                                     MaskCount[enemy(f - 1) & RankBit[r + 1]] -
                                     MaskCount[enemy(f + 1) & RankBit[r + 1]];
                    candidate = support >= 0 && near >= 0;
                }
            }

            if (doubled) {
                op[me] -= DoubledOpening;
                eg[me] -= DoubledEndgame;
            }
            if (isolated) {
                op[me] -= open ? IsolatedOpeningOpen : IsolatedOpening;
                eg[me] -= IsolatedEndgame;
            }
            if (backward) {
                op[me] -= open ? BackwardOpeningOpen : BackwardOpening;
                eg[me] -= BackwardEndgame;
            }
            if (candidate) {
                op[me] += quad(CandidateOpeningMin, CandidateOpeningMax, r);
                eg[me] += quad(CandidateEndgameMin, CandidateEndgameMax, r);
            }
        }

        info->lone_file_pawn[me] = NO_LONE_PAWN;
        if (std::popcount(file_mask) == 1) {
            const int f = std::countr_zero(file_mask);
            const int rear = MaskLowestRank[own(f)];
            if (((enemy(f - 1) | enemy(f + 1)) & RanksAbove[rear]) == 0) {
                const int front = MaskHighestRank[own(f)];
                const int rank = me == WHITECOLOR ? front : 7 - front;
                info->lone_file_pawn[me] = static_cast<uint8_t>(rank * 8 + f);
            }
        }
    }
    info->opening = static_cast<int16_t>(((op[WHITECOLOR] - op[BLACKCOLOR]) * PawnStructureWeight) / 256);
    info->endgame = static_cast<int16_t>(((eg[WHITECOLOR] - eg[BLACKCOLOR]) * PawnStructureWeight) / 256);
}
