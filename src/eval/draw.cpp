#include <algorithm>
#include <bit>
#include <cstdlib>

#include "eval/evaluation.h"
#include "board/move.h"

namespace {
constexpr int A7 = 48, B7 = 49, C7 = 50, D7 = 51, E7 = 52, G7 = 54, H7 = 55;
constexpr int A8 = 56, B8 = 57, C8 = 58, D8 = 59, E8 = 60;

// The men of one side in the order the recognisers read them: king, queens, rooks, bishops,
// knights, pawns, each kind by increasing square.
int list_side(int* out, const charboard_typ* pos, int colour) {
    int n = 0;
    for (int type = 6; type >= 1; --type)
        for (U64 b = pos->pbitpos[StoneId[colour][type]]; b; b &= b - 1) out[n++] = LowestSquare(b);
    return n;
}

void alist_add(Zevor_Alist_t* list, const charboard_typ* pos, int square) {
    constexpr int capacity = static_cast<int>(sizeof(list->square) / sizeof(list->square[0]));
    if (list->size >= capacity) return;
    const int code = pos->board[square];
    int i = list->size;
    // Men of a lower code move back; equal codes keep the earlier insertion in front.
    while (i > 0 && pos->board[list->square[i - 1]] < code) {
        list->square[i] = list->square[i - 1];
        --i;
    }
    list->square[i] = square;
    ++list->size;
}

void alist_remove(Zevor_Alist_t* list, int square) {
    for (int i = 0; i < list->size; ++i)
        if (list->square[i] == square) {
            for (int j = i + 1; j < list->size; ++j) list->square[j - 1] = list->square[j];
            --list->size;
            return;
        }
}

void alist_fill(Zevor_Alist_t* list, const charboard_typ* pos, int colour, int to) {
    for (U64 b = AttackedBitboardByColor(*pos, colour, to, true); b; b &= b - 1)
        alist_add(list, pos, LowestSquare(b));
}
}  // namespace

bool ZevorEvaluation_t::bishop_can_attack(const charboard_typ* pos, int square, int colour) const {
    for (U64 b = pos->pbitpos[StoneId[colour][3]]; b; b &= b - 1)
        if (SqColor[LowestSquare(b)] == SqColor[square]) return true;
    return false;
}

void ZevorEvaluation_t::eval_draw(const charboard_typ* pos, const ZevorMaterialInfo_t* mat,
                                  const ZevorPawnInfo_t* pawns, int scale[2]) const {
    for (int me = 0; me < 2; ++me) {
        const int opp = me ^ 1;
        const int flags = mat->colour_flags[me];
        const int lone = pawns->lone_file_pawn[me];
        const int opp_king = pos->king_square[opp];

        if ((flags & MatRookPawnFlag) && lone != NO_LONE_PAWN && (Sqfile[lone] == 0 || Sqfile[lone] == 7)) {
            const int prom = Sqfile[lone] + PromoteBase[me];
            if (SquareDistance[opp_king][prom] <= 1 && !bishop_can_attack(pos, prom, me)) scale[me] = 0;
        }
        if ((flags & MatBishopFlag) && lone != NO_LONE_PAWN) {
            if (Sqfile[opp_king] == Sqfile[lone] && PawnRank[me][opp_king] > PawnRank[me][lone] &&
                !bishop_can_attack(pos, opp_king, me))
                scale[me] = 1;
        }
        if (flags & MatKnightFlag) {
            const int pawn = LowestSquare(pos->pbitpos[StoneId[me][1]]);
            if (Sqfile[opp_king] == Sqfile[pawn] && PawnRank[me][opp_king] > PawnRank[me][pawn] &&
                PawnRank[me][pawn] <= 5)
                scale[me] = 1;
        }
    }

    // The recognisers read the men by their place in the list, which needs one king a side.
    if (mat->recogniser == MAT_NONE || pos->npiece[wKing] != 1 || pos->npiece[bKing] != 1) return;

    int pawn_colour = WHITECOLOR;
    bool (ZevorEvaluation_t::*recognise)(const ZevorDrawPieceList_t*, int) const = nullptr;
    switch (mat->recogniser) {
    case MAT_KPKQ: recognise = &ZevorEvaluation_t::draw_kpkq; break;
    case MAT_KQKP: recognise = &ZevorEvaluation_t::draw_kpkq; pawn_colour = BLACKCOLOR; break;
    case MAT_KPKR: recognise = &ZevorEvaluation_t::draw_kpkr; break;
    case MAT_KRKP: recognise = &ZevorEvaluation_t::draw_kpkr; pawn_colour = BLACKCOLOR; break;
    case MAT_KPKB: recognise = &ZevorEvaluation_t::draw_kpkb; break;
    case MAT_KBKP: recognise = &ZevorEvaluation_t::draw_kpkb; pawn_colour = BLACKCOLOR; break;
    case MAT_KPKN: recognise = &ZevorEvaluation_t::draw_kpkn; break;
    case MAT_KNKP: recognise = &ZevorEvaluation_t::draw_kpkn; pawn_colour = BLACKCOLOR; break;
    case MAT_KNPK: recognise = &ZevorEvaluation_t::draw_knpk; break;
    case MAT_KKNP: recognise = &ZevorEvaluation_t::draw_knpk; pawn_colour = BLACKCOLOR; break;
    case MAT_KRPKR: recognise = &ZevorEvaluation_t::draw_krpkr; break;
    case MAT_KRKRP: recognise = &ZevorEvaluation_t::draw_krpkr; pawn_colour = BLACKCOLOR; break;
    case MAT_KBPKB: recognise = &ZevorEvaluation_t::draw_kbpkb; break;
    case MAT_KBKBP: recognise = &ZevorEvaluation_t::draw_kbpkb; pawn_colour = BLACKCOLOR; break;
    default: return;
    }
    ZevorDrawPieceList_t list;
    draw_init_list(&list, pos, pawn_colour);
    // The list is seen from the pawn's side, so for Black's pawn the side to move flips too.
    const int turn = pawn_colour == WHITECOLOR ? pos->turn : pos->turn ^ 1;
    if ((this->*recognise)(&list, turn)) scale[WHITECOLOR] = scale[BLACKCOLOR] = 1;
}

void ZevorEvaluation_t::draw_init_list(ZevorDrawPieceList_t* list, const charboard_typ* pos, int pawn_colour) const {
    int n = list_side(list->square, pos, pawn_colour);
    n += list_side(list->square + n, pos, pawn_colour ^ 1);
    list->square[n] = -1;

    const U64 pawns = pos->pbitpos[StoneId[pawn_colour][1]];
    const int flip_file = pawns && Sqfile[LowestSquare(pawns)] >= 4 ? 7 : 0;
    const int flip_rank = pawn_colour == BLACKCOLOR ? 56 : 0;
    for (int i = 0; i < n; ++i) list->square[i] ^= flip_file ^ flip_rank;
}

bool ZevorEvaluation_t::draw_kpkq(const ZevorDrawPieceList_t* list, int turn) const {
    const int wk = list->square[0], wp = list->square[1], bk = list->square[2], bq = list->square[3];
    int d, corner;
    if (wp == A7) {
        corner = A8;
        if (wk == B7 || wk == B8) {
            d = turn == WHITECOLOR ? 3 : 4;
        } else if (wk == A8 || ((wk == C7 || wk == C8) && bq != A8)) {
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

bool ZevorEvaluation_t::draw_kpkr(const ZevorDrawPieceList_t* list, int turn) const {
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
        if (Sqfile[wp] == 0) return false;
        ++d;
    }
    if (Sqfile[br] != Sqfile[wp] && Sqrank[br] != 7) --d;
    if (turn == WHITECOLOR) --d;
    return SquareDistance[bk][prom] > d;
}

bool ZevorEvaluation_t::bishop_stops_path(int pawn, int bishop, U64 blockers) const {
    const int prom = Sqfile[pawn] + 56;
    for (int t = pawn + 8; t <= prom; t += 8) {
        if (t == bishop) return true;
        if ((BishopAttackBit[bishop] & BIT64[t]) && (SameLineBits[bishop][t] & blockers) == 0) return true;
    }
    return false;
}

bool ZevorEvaluation_t::draw_kpkb(const ZevorDrawPieceList_t* list, int) const {
    const int wk = list->square[0], wp = list->square[1], bk = list->square[2], bb = list->square[3];
    return bishop_stops_path(wp, bb, BIT64[wk] | BIT64[wp] | BIT64[bk]);
}

bool ZevorEvaluation_t::draw_kpkn(const ZevorDrawPieceList_t* list, int) const {
    const int wp = list->square[1], bn = list->square[3];
    int last = Sqfile[wp] + 56;
    // On the rook file the knight cannot hold the corner square itself.
    if (Sqfile[wp] == 0) last -= 8;
    for (int t = wp + 8; t <= last; t += 8)
        if (t == bn || (KnightAttackBit[bn] & BIT64[t])) return true;
    return false;
}

bool ZevorEvaluation_t::draw_knpk(const ZevorDrawPieceList_t* list, int) const {
    const int wp = list->square[2], bk = list->square[3];
    return wp == A7 && SquareDistance[bk][A8] <= 1;
}

bool ZevorEvaluation_t::draw_krpkr(const ZevorDrawPieceList_t* list, int) const {
    const int wk = list->square[0], wr = list->square[1], wp = list->square[2], bk = list->square[3],
              br = list->square[4];
    const int prom = Sqfile[wp] + 56;
    if (bk == prom) return Sqfile[br] > Sqfile[wp];
    if (Sqfile[bk] == Sqfile[wp] && Sqrank[bk] > Sqrank[wp]) return true;
    if (wr == prom && Sqrank[wp] == 6 && (bk == G7 || bk == H7) && Sqfile[br] == Sqfile[wp])
        return SquareDistance[wk][wp] > (Sqrank[br] <= 2 ? 1 : 2);
    return false;
}

bool ZevorEvaluation_t::draw_kbpkb(const ZevorDrawPieceList_t* list, int) const {
    const int wk = list->square[0], wb = list->square[1], wp = list->square[2], bk = list->square[3],
              bb = list->square[4];
    if (SqColor[wb] == SqColor[bb]) return false;
    return bishop_stops_path(wp, bb, BIT64[wk] | BIT64[wb] | BIT64[wp] | BIT64[bk]);
}

void ZevorEvaluation_t::alists_hidden(ZevorAlists_t* alists, const charboard_typ* pos, int square, int to) const {
    const int dir = XRayDirectArr[to][square];
    if (dir < 0) return;
    const U64 beyond = XRayBB[square][dir] & pos->abitpos;
    if (!beyond) return;
    // Directions 1, 2, 5 and 7 step up the board, so their nearest man is the lowest square.
    const bool up = dir == 1 || dir == 2 || dir == 5 || dir == 7;
    const int sq = up ? LowestSquare(beyond) : HighestSquare(beyond);
    const int code = pos->board[sq];
    const bool slides = dir < 4 ? SlashSlider[code] != 0 : StraightSlider[code] != 0;
    if (slides) alist_add(&alists->alist[STONECOLOR[code]], pos, sq);
}

int ZevorEvaluation_t::see_rec(ZevorAlists_t* alists, const charboard_typ* pos, int colour, int to,
                               int at_risk) const {
    Zevor_Alist_t* list = &alists->alist[colour];
    if (list->size == 0) return 0;
    const int sq = list->square[--list->size];
    alists_hidden(alists, pos, sq, to);
    if (at_risk == ValueKing) return ValueKing;
    int value = ValueByPiece[pos->board[sq]];
    if (value == ValuePawn && (Sqrank[to] == 0 || Sqrank[to] == 7)) {
        at_risk += ValueQueen - ValuePawn;
        value = ValueQueen;
    }
    return std::max(0, at_risk - see_rec(alists, pos, colour ^ 1, to, value));
}

int ZevorEvaluation_t::see_move(unsigned move, const charboard_typ* pos) const {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    int piece = pos->board[from];
    if (piece == NoPiece) return 0;
    const int att = STONECOLOR[piece], def = att ^ 1;

    ZevorAlists_t alists;
    alists.alist[WHITECOLOR].size = alists.alist[BLACKCOLOR].size = 0;

    if (IsPromoteMove(move)) piece = StoneId[att][PromoteType(move)];
    const int piece_value = ValueByPiece[piece];

    alists_hidden(&alists, pos, from, to);

    int value = ValueByPiece[pos->board[to]];
    if (IsPromoteMove(move)) value += piece_value - ValuePawn;
    if (IsEpMove(move)) {
        value += ValuePawn;
        alists_hidden(&alists, pos, Sqrank[to] >= 4 ? to - 8 : to + 8, to);
    }

    alist_fill(&alists.alist[def], pos, def, to);
    if (alists.alist[def].size == 0) return value;
    alist_fill(&alists.alist[att], pos, att, to);
    alist_remove(&alists.alist[att], from);

    return value - see_rec(&alists, pos, def, to, piece_value);
}
