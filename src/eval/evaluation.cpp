#include "eval/evaluation.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "board/move.h"
#include "eval/pawn_cache.h"

const ZevorEvaluation_t feval;

namespace {
constexpr int A1 = 0, B1 = 1, C1 = 2, D2 = 11, E2 = 12, F1 = 5, G1 = 6, H1 = 7, A2 = 8, H2 = 15;
constexpr int B3 = 17, C2 = 10, F2 = 13, G3 = 22, D3 = 19, E3 = 20, A3 = 16, H3 = 23, B4 = 25, G4 = 30;
constexpr int B5 = 33, G5 = 38, A6 = 40, H6 = 47, B6 = 41, G6 = 46, D6 = 43, E6 = 44;
constexpr int A7 = 48, C7 = 50, D7 = 51, E7 = 52, F7 = 53, H7 = 55;
constexpr int A8 = 56, B8 = 57, C8 = 58, F8 = 61, G8 = 62, H8 = 63;

// (value x weight) / 256, truncating toward zero as every weighted term does.
constexpr int weighted(int value, int weight) { return (value * weight) / 256; }
}  // namespace

ZevorEvaluation_t::ZevorEvaluation_t() {
    eval_init();
    pst_init();
    pawn_init();
    init_utils();
}

void ZevorEvaluation_t::eval_init() {
    for (int& u : KingAttackerUnit) u = 0;
    KingAttackerUnit[wKnight] = KingAttackerUnit[bKnight] = 1;
    KingAttackerUnit[wBishop] = KingAttackerUnit[bBishop] = 1;
    KingAttackerUnit[wRook] = KingAttackerUnit[bRook] = 2;
    KingAttackerUnit[wQueen] = KingAttackerUnit[bQueen] = 4;
}

void ZevorEvaluation_t::pst_init() {
    for (auto& piece : PieceSquare)
        for (auto& sq : piece) sq[Opening] = sq[Endgame] = 0;

    int op[7][64] = {}, eg[7][64] = {};
    for (int sq = 0; sq < 64; ++sq) {
        const int f = Sqfile[sq], r = Sqrank[sq];

        op[wPawn][sq] = PawnFile[f] * PawnFileOpening;

        op[wKnight][sq] = (KnightLine[f] + KnightLine[r]) * KnightCentreOpening + KnightRank[r] * KnightRankOpening;
        eg[wKnight][sq] = (KnightLine[f] + KnightLine[r]) * KnightCentreEndgame;
        if (r == 0) op[wKnight][sq] -= KnightBackRankOpening;

        op[wBishop][sq] = (BishopLine[f] + BishopLine[r]) * BishopCentreOpening;
        eg[wBishop][sq] = (BishopLine[f] + BishopLine[r]) * BishopCentreEndgame;
        if (r == 0) op[wBishop][sq] -= BishopBackRankOpening;
        // The a1-h8 and a8-h1 diagonals share no square.
        if (f == r || f + r == 7) op[wBishop][sq] += BishopDiagonalOpening;

        op[wRook][sq] = RookFile[f] * RookFileOpening;

        op[wQueen][sq] = (QueenLine[f] + QueenLine[r]) * QueenCentreOpening;
        eg[wQueen][sq] = (QueenLine[f] + QueenLine[r]) * QueenCentreEndgame;
        if (r == 0) op[wQueen][sq] -= QueenBackRankOpening;

        op[wKing][sq] = KingFile[f] * KingFileOpening + KingRank[r] * KingRankOpening;
        eg[wKing][sq] = (KingLine[f] + KingLine[r]) * KingCentreEndgame;
    }
    op[wPawn][D3] += 10;
    op[wPawn][E3] += 10;
    op[wPawn][27] += 20;  // d4
    op[wPawn][28] += 20;  // e4
    op[wPawn][35] += 10;  // d5
    op[wPawn][36] += 10;  // e5
    op[wKnight][A8] -= KnightTrapped;
    op[wKnight][H8] -= KnightTrapped;

    const int op_weight[7] = {0, PawnStructureWeight, PieceActivityWeight, PieceActivityWeight,
                              PieceActivityWeight, PieceActivityWeight, KingSafetyWeight};
    const int eg_weight[7] = {0, PawnStructureWeight, PieceActivityWeight, PieceActivityWeight,
                              PieceActivityWeight, PieceActivityWeight, PieceActivityWeight};
    for (int type = wPawn; type <= wKing; ++type)
        for (int sq = 0; sq < 64; ++sq) {
            const int o = weighted(op[type][sq], op_weight[type]);
            const int e = weighted(eg[type][sq], eg_weight[type]);
            PieceSquare[type][sq][Opening] = static_cast<int16_t>(o);
            PieceSquare[type][sq][Endgame] = static_cast<int16_t>(e);
            PieceSquare[type + 6][SqOppo1to8[sq]][Opening] = static_cast<int16_t>(-o);
            PieceSquare[type + 6][SqOppo1to8[sq]][Endgame] = static_cast<int16_t>(-e);
        }
}

void ZevorEvaluation_t::pawn_init() {
    for (int r = 0; r < 16; ++r) {
        RankBonus[r] = 0;
        RankBit[r] = RanksBelow[r] = RanksUpTo[r] = RanksAbove[r] = RanksFrom[r] = 0;
        RanksNext1[r] = RanksNext2[r] = RanksNext3[r] = 0;
    }
    for (int r = 0; r < 8; ++r) RankBit[r] = 1u << r;
    for (int r = 0; r < 8; ++r) {
        RanksBelow[r] = RankBit[r] - 1;
        RanksUpTo[r] = RanksBelow[r] | RankBit[r];
        RanksAbove[r] = RanksUpTo[r] ^ 0xFF;
        RanksFrom[r] = RanksAbove[r] | RankBit[r];
        RanksNext1[r] = RankBit[r + 1];
        RanksNext2[r] = RankBit[r + 1] | RankBit[r + 2];
        RanksNext3[r] = RankBit[r + 1] | RankBit[r + 2] | RankBit[r + 3];
    }
    for (int b = 0; b < 256; ++b) {
        MaskLowestRank[b] = b ? std::countr_zero(static_cast<unsigned>(b)) : 7;
        MaskHighestRank[b] = b ? 31 - std::countl_zero(static_cast<unsigned>(b)) : 0;
        MaskCount[b] = std::popcount(static_cast<unsigned>(b));
        MaskFlip[b] = 0;
        for (int r = 0; r < 8; ++r)
            if (b & (1 << r)) MaskFlip[b] |= RankBit[7 - r];
    }
    RankBonus[3] = 26;
    RankBonus[4] = 77;
    RankBonus[5] = 154;
    RankBonus[6] = 256;
}

void ZevorEvaluation_t::init_utils() {
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            SquareDistance[a][b] = std::max(std::abs(Sqfile[a] - Sqfile[b]), std::abs(Sqrank[a] - Sqrank[b]));
    PromoteBase[WHITECOLOR] = 56;
    PromoteBase[BLACKCOLOR] = 0;
    PawnStep[WHITECOLOR] = 8;
    PawnStep[BLACKCOLOR] = -8;
    const int values[7] = {0, ValuePawn, ValueKnight, ValueBishop, ValueRook, ValueQueen, ValueKing};
    for (int code = 0; code < 13; ++code) ValueByPiece[code] = values[StoneType[code]];
}

void ZevorEvaluation_t::compute_pst(charboard_typ& pos) const {
    int op = 0, eg = 0;
    for (int sq = 0; sq < 64; ++sq) {
        op += PieceSquare[pos.board[sq]][sq][Opening];
        eg += PieceSquare[pos.board[sq]][sq][Endgame];
    }
    pos.pst_opening = op;
    pos.pst_endgame = eg;
}

int ZevorEvaluation_t::ZevorEvaluate(charboard_typ& pos) const {
    ZevorPawnInfo_t pawns;
    PawnCacheProbe(pos, &pawns);
    return evaluate_with_pawns(pos, pawns);
}

int ZevorEvaluation_t::ZevorEvaluateUncached(charboard_typ& pos) const {
    compute_pawn_file(&pos);
    ZevorPawnInfo_t pawns;
    pawn_get_info(&pawns, &pos);
    return evaluate_with_pawns(pos, pawns);
}

// Expects pos.pawn_file_bits already set for this position's pawns.
int ZevorEvaluation_t::evaluate_with_pawns(charboard_typ& pos, const ZevorPawnInfo_t& pawns) const {
    ZevorMaterialInfo_t mat;
    material_get_info(&mat, &pos);
    int opening = mat.opening, endgame = mat.endgame;
    int scale[2] = {mat.draw_scale[WHITECOLOR], mat.draw_scale[BLACKCOLOR]};

    compute_pst(pos);
    opening += pos.pst_opening;
    endgame += pos.pst_endgame;

    opening += pawns.opening;
    endgame += pawns.endgame;

    eval_draw(&pos, &mat, &pawns, scale);
    for (int c = 0; c < 2; ++c) scale[c] = std::min(scale[c], static_cast<int>(mat.draw_scale[c]));
    if (scale[WHITECOLOR] == 0 && scale[BLACKCOLOR] == 0) return ValueDraw;

    eval_piece(pos, mat, pawns, &opening, &endgame);
    eval_king(pos, mat, &opening, &endgame);
    eval_passer(pos, pawns, &opening, &endgame);
    eval_pattern(pos, &opening, &endgame);

    int score = ((256 - mat.phase) * opening + mat.phase * endgame) / 256;

    if (mat.flags & DrawBishopFlag) {
        const int wb = LowestSquare(pos.pbitpos[wBishop]);
        const int bb = LowestSquare(pos.pbitpos[bBishop]);
        if (SqColor[wb] != SqColor[bb])
            for (int& s : scale)
                if (s == 16) s = 8;
    }

    if (score > 0)
        score = (score * scale[WHITECOLOR]) / 16;
    else if (score < 0)
        score = (score * scale[BLACKCOLOR]) / 16;

    score = std::clamp(score, -ValueEvalInf, ValueEvalInf);
    return pos.turn == BLACKCOLOR ? -score : score;
}

void ZevorEvaluation_t::rook_file(const charboard_typ& pos, const ZevorMaterialInfo_t& mat, int square, int me,
                                  int* op, int* eg) const {
    const int opp = me ^ 1;
    const int file = Sqfile[square];
    *op -= RookOpenFileOpening / 2;
    *eg -= RookOpenFileEndgame / 2;
    if (pos.pawn_file_bits[me][file] != 0) return;
    *op += RookSemiOpenFileOpening;
    *eg += RookSemiOpenFileEndgame;
    if (pos.pawn_file_bits[opp][file] == 0) {
        *op += RookOpenFileOpening - RookSemiOpenFileOpening;
        *eg += RookOpenFileEndgame - RookSemiOpenFileEndgame;
    }
    if (mat.colour_flags[opp] & MatKingFlag) {
        const int d = std::abs(file - Sqfile[pos.king_square[opp]]);
        if (d == 0)
            *op += RookKingFileOpening;
        else if (d == 1)
            *op += RookSemiKingFileOpening;
    }
}

void ZevorEvaluation_t::eval_piece(const charboard_typ& pos, const ZevorMaterialInfo_t& mat,
                                   const ZevorPawnInfo_t& pawns, int* opening, int* endgame) const {
    int op[2] = {0, 0}, eg[2] = {0, 0};
    const U64 occ = pos.abitpos;
    for (int me = 0; me < 2; ++me) {
        const int opp = me ^ 1;
        // Empty squares and enemy men count one each (MobMove, MobAttack), own men nothing.
        const U64 reach = ~pos.cbitpos[me];
        const bool seventh_target = (pawns.pawn_flags[opp] & BackRankFlag) || PawnRank[me][pos.king_square[opp]] == 7;

        for (U64 b = pos.pbitpos[StoneId[me][2]]; b; b &= b - 1) {
            const int m = std::popcount(KnightAttackTo(occ, LowestSquare(b)) & reach);
            op[me] += (m - KnightUnit) * KnightMobOpening;
            eg[me] += (m - KnightUnit) * KnightMobEndgame;
        }
        for (U64 b = pos.pbitpos[StoneId[me][3]]; b; b &= b - 1) {
            const int m = std::popcount(BishopAttackTo(occ, LowestSquare(b)) & reach);
            op[me] += (m - BishopUnit) * BishopMobOpening;
            eg[me] += (m - BishopUnit) * BishopMobEndgame;
        }
        for (U64 b = pos.pbitpos[StoneId[me][4]]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            const int m = std::popcount(RookAttackTo(occ, sq) & reach);
            op[me] += (m - RookUnit) * RookMobOpening;
            eg[me] += (m - RookUnit) * RookMobEndgame;
            rook_file(pos, mat, sq, me, &op[me], &eg[me]);
            if (PawnRank[me][sq] == 6 && seventh_target) {
                op[me] += Rook7thOpening;
                eg[me] += Rook7thEndgame;
            }
        }
        for (U64 b = pos.pbitpos[StoneId[me][5]]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            const int m = std::popcount(QueenAttackTo(occ, sq) & reach);
            op[me] += (m - QueenUnit) * QueenMobOpening;
            eg[me] += (m - QueenUnit) * QueenMobEndgame;
            if (PawnRank[me][sq] == 6 && seventh_target) {
                op[me] += Queen7thOpening;
                eg[me] += Queen7thEndgame;
            }
        }
    }
    *opening += weighted(op[WHITECOLOR] - op[BLACKCOLOR], PieceActivityWeight);
    *endgame += weighted(eg[WHITECOLOR] - eg[BLACKCOLOR], PieceActivityWeight);
}

int ZevorEvaluation_t::shelter_file(const charboard_typ& pos, int file, int rank, int colour) const {
    const int d = 7 - MaskLowestRank[pos.pawn_file_bits[colour][file] & RanksFrom[rank]];
    return 36 - d * d;
}

int ZevorEvaluation_t::storm_file(const charboard_typ& pos, int file, int colour) const {
    return StormPenalty[MaskHighestRank[pos.pawn_file_bits[colour ^ 1][file]]];
}

int ZevorEvaluation_t::shelter_square(const charboard_typ& pos, int square, int colour) const {
    const int f = Sqfile[square], r = PawnRank[colour][square];
    int penalty = 2 * shelter_file(pos, f, r, colour);
    if (f > 0) penalty += shelter_file(pos, f - 1, r, colour);
    if (f < 7) penalty += shelter_file(pos, f + 1, r, colour);
    if (penalty == 0) penalty = 11;
    penalty += storm_file(pos, f, colour);
    if (f > 0) penalty += storm_file(pos, f - 1, colour);
    if (f < 7) penalty += storm_file(pos, f + 1, colour);
    return penalty;
}

// King safety is an opening term only: the endgame accumulator is left as it is.
void ZevorEvaluation_t::eval_king(const charboard_typ& pos, const ZevorMaterialInfo_t& mat, int* opening,
                                  int*) const {
    int op[2] = {0, 0};
    for (int me = 0; me < 2; ++me) {
        if (!(mat.colour_flags[me] & MatKingFlag)) continue;
        const int opp = me ^ 1;
        const U64 zone = KingAttackTo(pos.abitpos, pos.king_square[me]);
        int n = 0, units = 0;
        for (U64 b = pos.cbitpos[opp]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            const int code = pos.board[sq];
            if (StoneType[code] == 6) continue;
            if (PieceAttackTo(pos.abitpos, code, sq) & zone) {
                ++n;
                units += KingAttackerUnit[code];
            }
        }
        // Only a board with more than 16 men a side could pass the table's end.
        op[me] -= (units * KingAttackOpening * KingAttackWeight[std::min(n, 15)]) / 256;
    }
    constexpr int KingSideSquare[2] = {G1, G8};
    constexpr int QueenSideSquare[2] = {B1, B8};
    for (int me = 0; me < 2; ++me) {
        if (!(mat.colour_flags[me] & MatKingFlag)) continue;
        const int p1 = shelter_square(pos, pos.king_square[me], me);
        int p2 = p1;
        if (pos.castle & KING_CASTLE_FLAGS[me]) p2 = std::min(p2, shelter_square(pos, KingSideSquare[me], me));
        if (pos.castle & QUEEN_CASTLE_FLAGS[me]) p2 = std::min(p2, shelter_square(pos, QueenSideSquare[me], me));
        op[me] -= ((p1 + p2) / 2 * ShelterOpening) / 256;
    }
    *opening += weighted(op[WHITECOLOR] - op[BLACKCOLOR], KingSafetyWeight);
}

bool ZevorEvaluation_t::unstoppable_passer(const charboard_typ& pos, int pawn, int colour) const {
    const int def = colour ^ 1;
    const int file = Sqfile[pawn];
    // Squares of the file beyond the pawn, seen from its own side.
    const U64 ahead = FILE_BIT[file] & (colour == WHITECOLOR ? (~0ULL << pawn) << 1 : BIT64[pawn] - 1);
    if (pos.cbitpos[colour] & ahead) return false;
    int from = pawn;
    if (PawnRank[colour][pawn] == 1) from += PawnStep[colour];
    const int prom = file + PromoteBase[colour];
    return SquareDistance[pos.king_square[def]][prom] > SquareDistance[from][prom] + (pos.turn == def ? 1 : 0);
}

bool ZevorEvaluation_t::king_passer(const charboard_typ& pos, int pawn, int colour) const {
    const int king = pos.king_square[colour];
    const int file = Sqfile[pawn];
    const int prom = file + PromoteBase[colour];
    return SquareDistance[king][prom] <= 1 && SquareDistance[king][pawn] <= 1 &&
           (Sqfile[king] != file || (file != 0 && file != 7));
}

bool ZevorEvaluation_t::free_passer(const charboard_typ& pos, int pawn, int colour) const {
    const int front = pawn + PawnStep[colour];
    if (front < 0 || front > 63 || pos.board[front] != NoPiece) return false;
    const unsigned move = MakeMyMove(pawn, front, pos.board[pawn], 0, 0, 0, 0);
    return see_move(move, &pos) >= 0;
}

void ZevorEvaluation_t::eval_passer(const charboard_typ& pos, const ZevorPawnInfo_t& pawns, int* opening,
                                    int* endgame) const {
    int op[2] = {0, 0}, eg[2] = {0, 0};
    for (int att = 0; att < 2; ++att) {
        const int def = att ^ 1;
        const int def_pieces = pos.side_npiece[def] - pos.npiece[StoneId[def][1]];
        for (unsigned files = pawns.passed_files[att]; files; files &= files - 1) {
            const int file = std::countr_zero(files);
            const int r = MaskHighestRank[pos.pawn_file_bits[att][file]];
            const int pawn = (att == WHITECOLOR ? r : 7 - r) * 8 + file;

            op[att] += quad(PassedOpeningMin, PassedOpeningMax, r);
            eg[att] += PassedEndgameMin;
            // quad(0, delta, r) is 0 where the rank bonus is 0 (relative ranks 0..2 and 7),
            // so the pawn's race and exchange need no look there.
            if (RankBonus[r] == 0) continue;

            int delta = PassedEndgameMax - PassedEndgameMin;
            if (def_pieces <= 1 && (unstoppable_passer(pos, pawn, att) || king_passer(pos, pawn, att)))
                delta += UnstoppablePasser;
            else if (free_passer(pos, pawn, att))
                delta += FreePasser;
            delta -= AttackerDistance * pawn_att_dist(pawn, pos.king_square[att], att);
            delta += DefenderDistance * pawn_def_dist(pawn, pos.king_square[def], att);
            if (delta > 0) eg[att] += quad(0, delta, r);
        }
    }
    *opening += weighted(op[WHITECOLOR] - op[BLACKCOLOR], PassedPawnWeight);
    *endgame += weighted(eg[WHITECOLOR] - eg[BLACKCOLOR], PassedPawnWeight);
}

void ZevorEvaluation_t::eval_pattern(const charboard_typ& pos, int* opening, int* endgame) const {
    const int* b = pos.board;
    int op = 0, eg = 0;

    if ((b[A7] == wBishop && b[B6] == bPawn) || (b[B8] == wBishop && b[C7] == bPawn)) {
        op -= TrappedBishop;
        eg -= TrappedBishop;
    }
    if ((b[H7] == wBishop && b[G6] == bPawn) || (b[G8] == wBishop && b[F7] == bPawn)) {
        op -= TrappedBishop;
        eg -= TrappedBishop;
    }
    if ((b[A2] == bBishop && b[B3] == wPawn) || (b[B1] == bBishop && b[C2] == wPawn)) {
        op += TrappedBishop;
        eg += TrappedBishop;
    }
    if ((b[H2] == bBishop && b[G3] == wPawn) || (b[G1] == bBishop && b[F2] == wPawn)) {
        op += TrappedBishop;
        eg += TrappedBishop;
    }

    if (b[A6] == wBishop && b[B5] == bPawn) {
        op -= TrappedBishop / 2;
        eg -= TrappedBishop / 2;
    }
    if (b[H6] == wBishop && b[G5] == bPawn) {
        op -= TrappedBishop / 2;
        eg -= TrappedBishop / 2;
    }
    if (b[A3] == bBishop && b[B4] == wPawn) {
        op += TrappedBishop / 2;
        eg += TrappedBishop / 2;
    }
    if (b[H3] == bBishop && b[G4] == wPawn) {
        op += TrappedBishop / 2;
        eg += TrappedBishop / 2;
    }

    if (b[D2] == wPawn && b[D3] != NoPiece && b[C1] == wBishop) op -= BlockedBishop;
    if (b[E2] == wPawn && b[E3] != NoPiece && b[F1] == wBishop) op -= BlockedBishop;
    if (b[D7] == bPawn && b[D6] != NoPiece && b[C8] == bBishop) op += BlockedBishop;
    if (b[E7] == bPawn && b[E6] != NoPiece && b[F8] == bBishop) op += BlockedBishop;

    if ((b[C1] == wKing || b[B1] == wKing) && (b[A1] == wRook || b[A2] == wRook || b[B1] == wRook))
        op -= BlockedRook;
    if ((b[F1] == wKing || b[G1] == wKing) && (b[H1] == wRook || b[H2] == wRook || b[G1] == wRook))
        op -= BlockedRook;
    if ((b[C8] == bKing || b[B8] == bKing) && (b[A8] == bRook || b[A7] == bRook || b[B8] == bRook))
        op += BlockedRook;
    if ((b[F8] == bKing || b[G8] == bKing) && (b[H8] == bRook || b[H7] == bRook || b[G8] == bRook))
        op += BlockedRook;

    *opening += op;
    *endgame += eg;
}

int EvaluateZevor(charboard_typ& pos) { return feval.ZevorEvaluate(pos); }

int ZevoEvaluate(charboard_typ& pos) { return EvaluateZevor(pos); }
