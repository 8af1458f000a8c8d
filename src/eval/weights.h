// The hand-written evaluation's weights and shapes, named together; every value in centipawns
// unless its comment says otherwise.
#pragma once

#include <cstdint>

namespace eval {

// A weight in 1/256 from a percentage setting; 100 % gives 256.
constexpr int WeightFromPercent(int percent) { return (percent * 256 + 50) / 100; }

// Indexes the second slot of opening/endgame pairs such as PieceSquare's last dimension.
inline constexpr int Opening = 0;
inline constexpr int Endgame = 1;

// Weights in 1/256. Nothing can change the percentages, so they are fixed at 100 %.
inline constexpr int MaterialWeight = 256;
// (100 * 256 + 50) / 100 = 25650 / 100 = 256 under integer division, so each weight equals
// MaterialWeight.
inline constexpr int PieceActivityWeight = WeightFromPercent(100);
inline constexpr int KingSafetyWeight = WeightFromPercent(100);
inline constexpr int PawnStructureWeight = WeightFromPercent(100);
inline constexpr int PassedPawnWeight = WeightFromPercent(100);

// Fixed piece values that ValueByPiece maps piece codes to, separate from the stage-dependent
// material values below.
inline constexpr int ValuePawn = 100, ValueKnight = 325, ValueBishop = 325, ValueRook = 500,
                     ValueQueen = 1000, ValueKing = 10000;
// ValueEvalInf lies 256 below the mate score: 30000 - 256 = 29744.
inline constexpr int ValueNone = -32767, ValueDraw = 0, ValueMate = 30000, ValueInf = 30000,
                     ValueEvalInf = ValueMate - 256;

// Material per stage: a pawn counts 80 in the opening and 90 in the endgame, while the pieces keep
// one value in both stages.
inline constexpr int PawnOpening = 80, PawnEndgame = 90, KnightOpening = 325, KnightEndgame = 325,
                     BishopOpening = 325, BishopEndgame = 325, RookOpening = 500, RookEndgame = 500,
                     QueenOpening = 1000, QueenEndgame = 1000, BishopPairOpening = 50,
                     BishopPairEndgame = 50;

// The start position sums to TotalPhase: 4 knights and 4 bishops give 8, 4 rooks give 8, and 2
// queens give 8, which makes 24.
inline constexpr int PawnPhase = 0, KnightPhase = 1, BishopPhase = 1, RookPhase = 2, QueenPhase = 4,
                     TotalPhase = 24;

inline constexpr int DoubledOpening = 10, DoubledEndgame = 20, IsolatedOpening = 10,
                     IsolatedOpeningOpen = 20, IsolatedEndgame = 20, BackwardOpening = 8,
                     BackwardOpeningOpen = 16, BackwardEndgame = 10, CandidateOpeningMin = 5,
                     CandidateOpeningMax = 55, CandidateEndgameMin = 10, CandidateEndgameMax = 110;

inline constexpr int KnightUnit = 4, BishopUnit = 6, RookUnit = 7, QueenUnit = 13, MobMove = 1,
                     MobAttack = 1, MobDefense = 0, KnightMobOpening = 4, KnightMobEndgame = 4,
                     BishopMobOpening = 5, BishopMobEndgame = 5, RookMobOpening = 2, RookMobEndgame = 4,
                     QueenMobOpening = 1, QueenMobEndgame = 2, KingMobOpening = 0, KingMobEndgame = 0;

inline constexpr int UseOpenFile = 1, RookSemiOpenFileOpening = 10, RookSemiOpenFileEndgame = 10,
                     RookOpenFileOpening = 20, RookOpenFileEndgame = 20, RookSemiKingFileOpening = 10,
                     RookKingFileOpening = 20;

inline constexpr int Rook7thOpening = 20, Rook7thEndgame = 40, Queen7thOpening = 10, Queen7thEndgame = 20;

inline constexpr int UseKingAttack = 1, KingAttackOpening = 20, UseShelter = 1, ShelterOpening = 256,
                     UseStorm = 1, StormOpening = 10;
// Indexed by the number of men attacking the king zone.
inline constexpr int KingAttackWeight[16] = {0,   0,   128, 192, 224, 240, 248, 252,
                                             254, 255, 256, 256, 256, 256, 256, 256};

inline constexpr int TrappedBishop = 100, BlockedBishop = 50, BlockedRook = 50;

inline constexpr int PassedOpeningMin = 10, PassedOpeningMax = 70, PassedEndgameMin = 20,
                     PassedEndgameMax = 140, UnstoppablePasser = 800, FreePasser = 60,
                     AttackerDistance = 5, DefenderDistance = 20;

inline constexpr int PawnFileOpening = 5, KnightCentreOpening = 5, KnightCentreEndgame = 5,
                     KnightRankOpening = 5, KnightBackRankOpening = 0, KnightTrapped = 100,
                     BishopCentreOpening = 2, BishopCentreEndgame = 3, BishopBackRankOpening = 10,
                     BishopDiagonalOpening = 4, RookFileOpening = 3, QueenCentreOpening = 0,
                     QueenCentreEndgame = 4, QueenBackRankOpening = 5, KingCentreEndgame = 12,
                     KingFileOpening = 10, KingRankOpening = 10;

// Shapes indexed by file a..h or rank 1..8.
inline constexpr int PawnFile[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
// These file and rank shapes are symmetric about the middle, so a/h, b/g and so on score alike.
// KnightRank is the exception: it peaks at index 5.
inline constexpr int KnightLine[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
inline constexpr int KnightRank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
inline constexpr int BishopLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
inline constexpr int RookFile[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
inline constexpr int QueenLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
inline constexpr int KingLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
// KingFile favours the b and g files (4) over the centre (0). KingRank falls steadily from 1 on
// the first rank to -7 on the eighth.
inline constexpr int KingFile[8] = {3, 4, 2, 0, 0, 2, 4, 3};
inline constexpr int KingRank[8] = {1, 0, -2, -3, -4, -5, -6, -7};

// Storm penalty by the relative rank of the most advanced enemy pawn on a file.
inline constexpr int StormPenalty[8] = {0, 0, 0, StormOpening * 1, StormOpening * 3, StormOpening * 6, 0, 0};

// Each flag is its own bit (1, 2, 4, 8), so several flags fit together in one byte. The Draw flags
// work the same way, and BackRankFlag is the bit PawnInfo::pawn_flags holds.
inline constexpr uint8_t MatRookPawnFlag = 1, MatBishopFlag = 2, MatKnightFlag = 4, MatKingFlag = 8;
inline constexpr uint8_t DrawNodeFlag = 1, DrawBishopFlag = 2;
inline constexpr uint8_t BackRankFlag = 1;

}  // namespace eval
