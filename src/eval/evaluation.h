// Static evaluation: tables built once, then a pure function of the position.
#pragma once

#include <cstdint>

#include "eval/draw.h"
#include "eval/material.h"
#include "board/position.h"

// A weight in 1/256 from a percentage setting; 100 % gives 256.
constexpr int ZevorWeightFromPercent(int percent) { return (percent * 256 + 50) / 100; }

class ZevorEvaluation_t {
public:
    static constexpr int Opening = 0;
    static constexpr int Endgame = 1;

    // Weights in 1/256. Nothing can change the percentages, so they are fixed at 100 %.
    static constexpr int MaterialWeight = 256;
    static constexpr int PieceActivityWeight = ZevorWeightFromPercent(100);
    static constexpr int KingSafetyWeight = ZevorWeightFromPercent(100);
    static constexpr int PawnStructureWeight = ZevorWeightFromPercent(100);
    static constexpr int PassedPawnWeight = ZevorWeightFromPercent(100);

    static constexpr int ValuePawn = 100, ValueKnight = 325, ValueBishop = 325, ValueRook = 500,
                         ValueQueen = 1000, ValueKing = 10000;
    static constexpr int ValueNone = -32767, ValueDraw = 0, ValueMate = 30000, ValueInf = 30000,
                         ValueEvalInf = ValueMate - 256;

    static constexpr int PawnOpening = 80, PawnEndgame = 90, KnightOpening = 325, KnightEndgame = 325,
                         BishopOpening = 325, BishopEndgame = 325, RookOpening = 500, RookEndgame = 500,
                         QueenOpening = 1000, QueenEndgame = 1000, BishopPairOpening = 50,
                         BishopPairEndgame = 50;

    static constexpr int PawnPhase = 0, KnightPhase = 1, BishopPhase = 1, RookPhase = 2, QueenPhase = 4,
                         TotalPhase = 24;

    static constexpr int DoubledOpening = 10, DoubledEndgame = 20, IsolatedOpening = 10,
                         IsolatedOpeningOpen = 20, IsolatedEndgame = 20, BackwardOpening = 8,
                         BackwardOpeningOpen = 16, BackwardEndgame = 10, CandidateOpeningMin = 5,
                         CandidateOpeningMax = 55, CandidateEndgameMin = 10, CandidateEndgameMax = 110;

    static constexpr int KnightUnit = 4, BishopUnit = 6, RookUnit = 7, QueenUnit = 13, MobMove = 1,
                         MobAttack = 1, MobDefense = 0, KnightMobOpening = 4, KnightMobEndgame = 4,
                         BishopMobOpening = 5, BishopMobEndgame = 5, RookMobOpening = 2, RookMobEndgame = 4,
                         QueenMobOpening = 1, QueenMobEndgame = 2, KingMobOpening = 0, KingMobEndgame = 0;

    static constexpr int UseOpenFile = 1, RookSemiOpenFileOpening = 10, RookSemiOpenFileEndgame = 10,
                         RookOpenFileOpening = 20, RookOpenFileEndgame = 20, RookSemiKingFileOpening = 10,
                         RookKingFileOpening = 20;

    static constexpr int Rook7thOpening = 20, Rook7thEndgame = 40, Queen7thOpening = 10, Queen7thEndgame = 20;

    static constexpr int UseKingAttack = 1, KingAttackOpening = 20, UseShelter = 1, ShelterOpening = 256,
                         UseStorm = 1, StormOpening = 10;
    // Indexed by the number of men attacking the king zone.
    static constexpr int KingAttackWeight[16] = {0,   0,   128, 192, 224, 240, 248, 252,
                                                 254, 255, 256, 256, 256, 256, 256, 256};

    static constexpr int TrappedBishop = 100, BlockedBishop = 50, BlockedRook = 50;

    static constexpr int PassedOpeningMin = 10, PassedOpeningMax = 70, PassedEndgameMin = 20,
                         PassedEndgameMax = 140, UnstoppablePasser = 800, FreePasser = 60,
                         AttackerDistance = 5, DefenderDistance = 20;

    static constexpr int PawnFileOpening = 5, KnightCentreOpening = 5, KnightCentreEndgame = 5,
                         KnightRankOpening = 5, KnightBackRankOpening = 0, KnightTrapped = 100,
                         BishopCentreOpening = 2, BishopCentreEndgame = 3, BishopBackRankOpening = 10,
                         BishopDiagonalOpening = 4, RookFileOpening = 3, QueenCentreOpening = 0,
                         QueenCentreEndgame = 4, QueenBackRankOpening = 5, KingCentreEndgame = 12,
                         KingFileOpening = 10, KingRankOpening = 10;

    // Shapes indexed by file a..h or rank 1..8.
    static constexpr int PawnFile[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static constexpr int KnightLine[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
    static constexpr int KnightRank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
    static constexpr int BishopLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static constexpr int RookFile[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
    static constexpr int QueenLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static constexpr int KingLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static constexpr int KingFile[8] = {3, 4, 2, 0, 0, 2, 4, 3};
    static constexpr int KingRank[8] = {1, 0, -2, -3, -4, -5, -6, -7};

    // Storm penalty by the relative rank of the most advanced enemy pawn on a file.
    static constexpr int StormPenalty[8] = {0, 0, 0, StormOpening * 1, StormOpening * 3, StormOpening * 6, 0, 0};

    static constexpr uint8_t MatRookPawnFlag = 1, MatBishopFlag = 2, MatKnightFlag = 4, MatKingFlag = 8;
    static constexpr uint8_t DrawNodeFlag = 1, DrawBishopFlag = 2;
    static constexpr uint8_t BackRankFlag = 1;

    int16_t PieceSquare[13][64][2];
    int KingAttackerUnit[13];
    int SquareDistance[64][64];
    int PromoteBase[2];
    int PawnStep[2];
    int ValueByPiece[13];

    // Rank tables have 16 entries so that rank + 3 stays inside; ranks 8..15 are 0.
    int RankBonus[16];
    unsigned RankBit[16];
    unsigned RanksBelow[16];
    unsigned RanksUpTo[16];
    unsigned RanksAbove[16];
    unsigned RanksFrom[16];
    unsigned RanksNext1[16];
    unsigned RanksNext2[16];
    unsigned RanksNext3[16];
    int MaskLowestRank[256];
    int MaskHighestRank[256];
    int MaskCount[256];
    unsigned MaskFlip[256];

    ZevorEvaluation_t();
    ZevorEvaluation_t(const ZevorEvaluation_t&) = delete;
    ZevorEvaluation_t& operator=(const ZevorEvaluation_t&) = delete;

    void eval_init();
    void pst_init();
    void pawn_init();
    void init_utils();

    int PST(int piece, int square, int stage) const { return PieceSquare[piece][square][stage]; }
    int ZEVOR_DISTANCE(int a, int b) const { return SquareDistance[a][b]; }
    // Interpolates from min (relative ranks 0..2) to max (relative rank 6).
    int quad(int min, int max, int rank) const { return min + ((max - min) * RankBonus[rank] + 128) / 256; }

    // Material and pawn summaries.
    void material_get_info(ZevorMaterialInfo_t* info, const charboard_typ* pos) const;
    void compute_pawn_file(charboard_typ* pos) const;
    void pawn_get_info(ZevorPawnInfo_t* info, charboard_typ* pos) const;

    // The evaluation and its terms; accumulators are White minus Black. ZevorEvaluate takes the
    // pawn summary from the calling thread's pawn cache; the uncached form computes it afresh and
    // gives the same score.
    int ZevorEvaluate(charboard_typ& pos) const;
    int ZevorEvaluateUncached(charboard_typ& pos) const;
    int evaluate_with_pawns(charboard_typ& pos, const ZevorPawnInfo_t& pawns) const;
    void compute_pst(charboard_typ& pos) const;
    void eval_piece(const charboard_typ& pos, const ZevorMaterialInfo_t& mat, const ZevorPawnInfo_t& pawns,
                    int* opening, int* endgame) const;
    void rook_file(const charboard_typ& pos, const ZevorMaterialInfo_t& mat, int square, int me, int* op,
                   int* eg) const;
    void eval_king(const charboard_typ& pos, const ZevorMaterialInfo_t& mat, int* opening, int* endgame) const;
    void eval_passer(const charboard_typ& pos, const ZevorPawnInfo_t& pawns, int* opening, int* endgame) const;
    void eval_pattern(const charboard_typ& pos, int* opening, int* endgame) const;
    int shelter_square(const charboard_typ& pos, int square, int colour) const;
    int shelter_file(const charboard_typ& pos, int file, int rank, int colour) const;
    int storm_file(const charboard_typ& pos, int file, int colour) const;
    bool unstoppable_passer(const charboard_typ& pos, int pawn, int colour) const;
    bool king_passer(const charboard_typ& pos, int pawn, int colour) const;
    bool free_passer(const charboard_typ& pos, int pawn, int colour) const;
    // Distance of a king to the square in front of a pawn that is not on its last rank.
    int pawn_att_dist(int pawn, int king, int colour) const { return SquareDistance[king][pawn + PawnStep[colour]]; }
    int pawn_def_dist(int pawn, int king, int colour) const { return pawn_att_dist(pawn, king, colour); }

    // Draw recognition.
    void eval_draw(const charboard_typ* pos, const ZevorMaterialInfo_t* mat, const ZevorPawnInfo_t* pawns,
                   int scale[2]) const;
    void draw_init_list(ZevorDrawPieceList_t* list, const charboard_typ* pos, int pawn_colour) const;
    bool draw_kpkq(const ZevorDrawPieceList_t* list, int turn) const;
    bool draw_kpkr(const ZevorDrawPieceList_t* list, int turn) const;
    bool draw_kpkb(const ZevorDrawPieceList_t* list, int turn) const;
    bool draw_kpkn(const ZevorDrawPieceList_t* list, int turn) const;
    bool draw_knpk(const ZevorDrawPieceList_t* list, int turn) const;
    bool draw_krpkr(const ZevorDrawPieceList_t* list, int turn) const;
    bool draw_kbpkb(const ZevorDrawPieceList_t* list, int turn) const;
    bool bishop_can_attack(const charboard_typ* pos, int square, int colour) const;

    // Exchange value of a move for the side that makes it.
    int see_move(unsigned move, const charboard_typ* pos) const;

private:
    int see_rec(ZevorAlists_t* alists, const charboard_typ* pos, int colour, int to, int at_risk) const;
    void alists_hidden(ZevorAlists_t* alists, const charboard_typ* pos, int square, int to) const;
    // True when the bishop stands on a square of the pawn's path to promotion, or reaches one
    // along a diagonal free of the men in blockers.
    bool bishop_stops_path(int pawn, int bishop, U64 blockers) const;
};

extern const ZevorEvaluation_t feval;

// The search's entry: score from the side to move's view, within -29744..29744.
int EvaluateZevor(charboard_typ& pos);
int ZevoEvaluate(charboard_typ& pos);
