// The hand-written evaluation: material, piece-square tables, pawn structure, piece activity,
// king safety, passed pawns and patterns, tapered by the game phase and scaled by the draw
// recognisers. A pure function of the position; the pawn summary comes from the caller's cache.
#pragma once

#include "board/position.h"
#include "eval/material.h"
#include "eval/pawn_cache.h"
#include "eval/pawns.h"

namespace eval {

// Score from the side to move's view, within -29744..29744. Each searching thread passes its
// own cache.
int Evaluate(Position& pos, PawnCache& cache);
// The same score with the pawn summary computed afresh.
int EvaluateUncached(Position& pos);
// Expects pos.pawn_file_bits already set for this position's pawns.
int EvaluateWithPawns(Position& pos, const PawnInfo& pawns);

// The terms; accumulators are White minus Black.
void ComputePst(Position& pos);
void EvalPieces(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int* opening,
                int* endgame);
void RookFileBonus(const Position& pos, const MaterialInfo& mat, int square, int me, int* op, int* eg);
void EvalKingSafety(const Position& pos, const MaterialInfo& mat, int* opening, int* endgame);
void EvalPassedPawns(const Position& pos, const PawnInfo& pawns, int* opening, int* endgame);
void EvalPatterns(const Position& pos, int* opening, int* endgame);
int ShelterPenalty(const Position& pos, int square, int colour);
int ShelterFile(const Position& pos, int file, int rank, int colour);
int StormFile(const Position& pos, int file, int colour);
bool IsUnstoppablePasser(const Position& pos, int pawn, int colour);
bool IsKingPasser(const Position& pos, int pawn, int colour);
bool IsFreePasser(const Position& pos, int pawn, int colour);

}  // namespace eval
