/*
 * Scores a position as separate opening and endgame sums, White's part minus Black's, then tapers,
 * scales and turns the result to the side to move's view. Evaluate and EvaluateUncached differ
 * only in where the pawn summary comes from. EvaluateWithPawns adds the material, piece-square and
 * pawn terms and lets the draw recognisers lower each side's scale. When neither side can win it
 * returns the draw value at once, before the costlier terms run.
 */
#include "eval/evaluation.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "board/move.h"
#include "eval/draw.h"
#include "eval/exchange.h"
#include "eval/tables.h"

namespace eval {
namespace {
// A square is rank * 8 + file from a1 = 0, so D2 = 1 * 8 + 3 = 11.
constexpr int A1 = 0, B1 = 1, C1 = 2, D2 = 11, E2 = 12, F1 = 5, G1 = 6, H1 = 7, A2 = 8, H2 = 15;
constexpr int B3 = 17, C2 = 10, F2 = 13, G3 = 22, D3 = 19, E3 = 20, A3 = 16, H3 = 23, B4 = 25, G4 = 30;
constexpr int B5 = 33, G5 = 38, A6 = 40, H6 = 47, B6 = 41, G6 = 46, D6 = 43, E6 = 44;
constexpr int A7 = 48, C7 = 50, D7 = 51, E7 = 52, F7 = 53, H7 = 55;
constexpr int A8 = 56, B8 = 57, C8 = 58, F8 = 61, G8 = 62, H8 = 63;

constexpr int weighted(int value, int weight) { return Weighted(value, weight); }

// Distance of a king to the square in front of a pawn that is not on its last rank.
int PawnAttackerDistance(int pawn, int king, int colour) { return SquareDistance[king][pawn + PawnStep[colour]]; }
// Measures to the pawn's stop square, so callers pass the pawn's colour even for the defending
// king.
int PawnDefenderDistance(int pawn, int king, int colour) { return PawnAttackerDistance(pawn, king, colour); }
}  // namespace

// All 64 squares are read, empty ones included, and the sums are stored on the position.
void ComputePst(Position& pos) {
    int op = 0, eg = 0;
    for (int sq = 0; sq < 64; ++sq) {
        op += PieceSquare[pos.board[sq]][sq][Opening];
        eg += PieceSquare[pos.board[sq]][sq][Endgame];
    }
    pos.pst_opening = op;
    pos.pst_endgame = eg;
}

int Evaluate(Position& pos, PawnCache& cache) {
    PawnInfo pawns;
    ProbePawnCache(cache, pos, &pawns);
    return EvaluateWithPawns(pos, pawns);
}

int EvaluateUncached(Position& pos) {
    // Set first, since EvaluateWithPawns reads pos.pawn_file_bits.
    ComputePawnFiles(&pos);
    PawnInfo pawns;
    ComputePawnInfo(&pawns, &pos);
    return EvaluateWithPawns(pos, pawns);
}

// Expects pos.pawn_file_bits already set for this position's pawns.
int EvaluateWithPawns(Position& pos, const PawnInfo& pawns) {
    MaterialInfo mat;
    ComputeMaterial(&mat, &pos);
    int opening = mat.opening, endgame = mat.endgame;
    int scale[2] = {mat.draw_scale[WHITECOLOR], mat.draw_scale[BLACKCOLOR]};

    ComputePst(pos);
    opening += pos.pst_opening;
    endgame += pos.pst_endgame;

    opening += pawns.opening;
    endgame += pawns.endgame;

    ApplyDrawRecognisers(&pos, &mat, &pawns, scale);
    // Whatever the recognisers write, no scale ends above the material estimate; both at 0 means
    // neither side can win.
    for (int c = 0; c < 2; ++c) scale[c] = std::min(scale[c], static_cast<int>(mat.draw_scale[c]));
    if (scale[WHITECOLOR] == 0 && scale[BLACKCOLOR] == 0) return ValueDraw;

    EvalPieces(pos, mat, pawns, &opening, &endgame);
    EvalKingSafety(pos, mat, &opening, &endgame);
    EvalPassedPawns(pos, pawns, &opening, &endgame);
    EvalPatterns(pos, &opening, &endgame);

    // Tapers by phase: 0 keeps the opening sum and 256 the endgame sum. With phase 64, opening 100
    // and endgame 40 the score is (192 * 100 + 64 * 40) / 256 = 85.
    int score = ((256 - mat.phase) * opening + mat.phase * endgame) / 256;

    // The flag means one bishop each, no other pieces and pawn counts within two. With the bishops
    // on different square colours, only a scale still at 16 is halved to 8; a lowered one stays.
    if (mat.flags & DrawBishopFlag) {
        const int wb = LowestSquare(pos.piece_bb[wBishop]);
        const int bb = LowestSquare(pos.piece_bb[bBishop]);
        if (SqColor[wb] != SqColor[bb])
            for (int& s : scale)
                if (s == 16) s = 8;
    }

    // Only the scale of the side ahead applies: 200 with White's scale at 4 becomes 200 * 4 / 16 =
    // 50, and a score of 0 is untouched.
    if (score > 0)
        score = (score * scale[WHITECOLOR]) / 16;
    else if (score < 0)
        score = (score * scale[BLACKCOLOR]) / 16;

    score = std::clamp(score, -ValueEvalInf, ValueEvalInf);
    return pos.turn == BLACKCOLOR ? -score : score;
}

// Starts at minus half the open-file bonus, which is the cost of a file with an own pawn. Without
// own pawns the rook nets the semi-open bonus minus that half, and without any pawns half the open
// bonus. The king-file extra needs the opponent's MatKingFlag, which is set when this side has a
// queen and at least one more piece.
void RookFileBonus(const Position& pos, const MaterialInfo& mat, int square, int me,
                                  int* op, int* eg) {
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

void EvalPieces(const Position& pos, const MaterialInfo& mat,
                                   const PawnInfo& pawns, int* opening, int* endgame) {
    int op[2] = {0, 0}, eg[2] = {0, 0};
    const U64 occ = pos.occupied_bb;
    for (int me = 0; me < 2; ++me) {
        const int opp = me ^ 1;
        // Empty squares and enemy men count one each (MobMove, MobAttack), own men nothing.
        const U64 reach = ~pos.colour_bb[me];
        // A rook or queen on its relative rank 6 earns a bonus only when the enemy has pawns
        // flagged BackRankFlag or its king stands on relative rank 7 from this side.
        const bool seventh_target = (pawns.pawn_flags[opp] & BackRankFlag) || PawnRank[me][pos.king_square[opp]] == 7;

        // Mobility is measured against a per-piece unit. A knight reaching exactly KnightUnit
        // squares adds nothing, and each square more or fewer shifts both sums by one weight step.
        for (U64 b = pos.piece_bb[PieceOf[me][2]]; b; b &= b - 1) {
            const int m = std::popcount(KnightAttackTo(occ, LowestSquare(b)) & reach);
            op[me] += (m - KnightUnit) * KnightMobOpening;
            eg[me] += (m - KnightUnit) * KnightMobEndgame;
        }
        for (U64 b = pos.piece_bb[PieceOf[me][3]]; b; b &= b - 1) {
            const int m = std::popcount(BishopAttackTo(occ, LowestSquare(b)) & reach);
            op[me] += (m - BishopUnit) * BishopMobOpening;
            eg[me] += (m - BishopUnit) * BishopMobEndgame;
        }
        for (U64 b = pos.piece_bb[PieceOf[me][4]]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            const int m = std::popcount(RookAttackTo(occ, sq) & reach);
            op[me] += (m - RookUnit) * RookMobOpening;
            eg[me] += (m - RookUnit) * RookMobEndgame;
            RookFileBonus(pos, mat, sq, me, &op[me], &eg[me]);
            if (PawnRank[me][sq] == 6 && seventh_target) {
                op[me] += Rook7thOpening;
                eg[me] += Rook7thEndgame;
            }
        }
        for (U64 b = pos.piece_bb[PieceOf[me][5]]; b; b &= b - 1) {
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

// The result is 36 - d * d, where d is 7 minus the MaskLowestRank entry for own pawns on the file
// within RanksFrom[rank]; entries 7, 6 and 1 give 36, 35 and 0.
int ShelterFile(const Position& pos, int file, int rank, int colour) {
    const int d = 7 - MaskLowestRank[pos.pawn_file_bits[colour][file] & RanksFrom[rank]];
    return 36 - d * d;
}

int StormFile(const Position& pos, int file, int colour) {
    return StormPenalty[MaskHighestRank[pos.pawn_file_bits[colour ^ 1][file]]];
}

// The king's file counts twice and each neighbour once. A shelter sum of exactly 0 becomes 11
// before the enemy storm penalties on those files are added.
int ShelterPenalty(const Position& pos, int square, int colour) {
    const int f = Sqfile[square], r = PawnRank[colour][square];
    int penalty = 2 * ShelterFile(pos, f, r, colour);
    if (f > 0) penalty += ShelterFile(pos, f - 1, r, colour);
    if (f < 7) penalty += ShelterFile(pos, f + 1, r, colour);
    if (penalty == 0) penalty = 11;
    penalty += StormFile(pos, f, colour);
    if (f > 0) penalty += StormFile(pos, f - 1, colour);
    if (f < 7) penalty += StormFile(pos, f + 1, colour);
    return penalty;
}

// King safety is an opening term only: the endgame accumulator is left as it is.
void EvalKingSafety(const Position& pos, const MaterialInfo& mat, int* opening,
                                  int*) {
    // A side's king is judged only when its MatKingFlag is set, meaning the opponent holds a queen
    // and at least one more piece.
    int op[2] = {0, 0};
    for (int me = 0; me < 2; ++me) {
        if (!(mat.colour_flags[me] & MatKingFlag)) continue;
        const int opp = me ^ 1;
        // Each enemy man other than the king whose attacks reach the king's attack set counts once
        // and adds its KingAttackerUnit; the unit sum is scaled by the table entry for that count.
        const U64 zone = KingAttackTo(pos.occupied_bb, pos.king_square[me]);
        int n = 0, units = 0;
        for (U64 b = pos.colour_bb[opp]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            const int code = pos.board[sq];
            if (PieceTypeOf[code] == 6) continue;
            if (PieceAttackTo(pos.occupied_bb, code, sq) & zone) {
                ++n;
                units += KingAttackerUnit[code];
            }
        }
        // Only a board with more than 16 men a side could pass the table's end.
        op[me] -= (units * KingAttackOpening * KingAttackWeight[std::min(n, 15)]) / 256;
    }
    // Shelter averages the present square with the best castling square still allowed, halving
    // before the multiply, so p1 = 41 and p2 = 20 give 30.
    constexpr int KingSideSquare[2] = {G1, G8};
    constexpr int QueenSideSquare[2] = {B1, B8};
    for (int me = 0; me < 2; ++me) {
        if (!(mat.colour_flags[me] & MatKingFlag)) continue;
        const int p1 = ShelterPenalty(pos, pos.king_square[me], me);
        int p2 = p1;
        if (pos.castling & KING_CASTLE_FLAGS[me]) p2 = std::min(p2, ShelterPenalty(pos, KingSideSquare[me], me));
        if (pos.castling & QUEEN_CASTLE_FLAGS[me]) p2 = std::min(p2, ShelterPenalty(pos, QueenSideSquare[me], me));
        op[me] -= ((p1 + p2) / 2 * ShelterOpening) / 256;
    }
    *opening += weighted(op[WHITECOLOR] - op[BLACKCOLOR], KingSafetyWeight);
}

// Square rule: the pawn wins when the defending king is farther from the promotion square than the
// pawn. A pawn on its second rank counts from one step ahead, and the defender gains one when it
// is to move. A white e5 pawn is 3 from e8, so a black king 4 away with Black to move gives 4 > 4,
// false.
bool IsUnstoppablePasser(const Position& pos, int pawn, int colour) {
    const int def = colour ^ 1;
    const int file = Sqfile[pawn];
    // Squares of the file beyond the pawn, seen from its own side.
    const U64 ahead = FILE_BIT[file] & (colour == WHITECOLOR ? (~0ULL << pawn) << 1 : BIT64[pawn] - 1);
    if (pos.colour_bb[colour] & ahead) return false;
    int from = pawn;
    if (PawnRank[colour][pawn] == 1) from += PawnStep[colour];
    const int prom = file + PromoteBase[colour];
    return SquareDistance[pos.king_square[def]][prom] > SquareDistance[from][prom] + (pos.turn == def ? 1 : 0);
}

// The own king within one square of both the pawn and its promotion square escorts it; a king
// standing on the pawn's file counts only off the a and h files.
bool IsKingPasser(const Position& pos, int pawn, int colour) {
    const int king = pos.king_square[colour];
    const int file = Sqfile[pawn];
    const int prom = file + PromoteBase[colour];
    return SquareDistance[king][prom] <= 1 && SquareDistance[king][pawn] <= 1 &&
           (Sqfile[king] != file || (file != 0 && file != 7));
}

// Free when the square in front is empty and the push does not lose material by ExchangeValue,
// which may return 0 for an even trade.
bool IsFreePasser(const Position& pos, int pawn, int colour) {
    const int front = pawn + PawnStep[colour];
    if (front < 0 || front > 63 || pos.board[front] != NoPiece) return false;
    const unsigned move = EncodeMove(pawn, front, pos.board[pawn], 0, 0, 0, 0);
    return ExchangeValue(move, &pos) >= 0;
}

void EvalPassedPawns(const Position& pos, const PawnInfo& pawns, int* opening,
                                    int* endgame) {
    // For each passed file only the attacker's most advanced pawn is scored, its square rebuilt
    // from the relative rank: relative rank 5 on file 2 is square 42 for White and (7 - 5) * 8 + 2
    // = 18 for Black.
    int op[2] = {0, 0}, eg[2] = {0, 0};
    for (int att = 0; att < 2; ++att) {
        const int def = att ^ 1;
        // Men of the defender other than pawns, by side_count; the race and escort tests run only
        // when this is at most 1.
        const int def_pieces = pos.side_count[def] - pos.piece_count[PieceOf[def][1]];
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
            if (def_pieces <= 1 && (IsUnstoppablePasser(pos, pawn, att) || IsKingPasser(pos, pawn, att)))
                delta += UnstoppablePasser;
            else if (IsFreePasser(pos, pawn, att))
                delta += FreePasser;
            delta -= AttackerDistance * PawnAttackerDistance(pawn, pos.king_square[att], att);
            delta += DefenderDistance * PawnDefenderDistance(pawn, pos.king_square[def], att);
            // The extra starts from the max-min spread plus any runner or free bonus, and king
            // distances shape it. A delta of 0 or below adds nothing rather than a penalty.
            if (delta > 0) eg[att] += quad(0, delta, r);
        }
    }
    *opening += weighted(op[WHITECOLOR] - op[BLACKCOLOR], PassedPawnWeight);
    *endgame += weighted(eg[WHITECOLOR] - eg[BLACKCOLOR], PassedPawnWeight);
}

// Fixed patterns: each White case is subtracted and its Black mirror added. A bishop shut in by an
// enemy pawn costs TrappedBishop in both phases, and half that one rank nearer home. Only the
// opening pays for a d or e pawn blocked on its start square with its bishop still home. It also
// pays for a king on b, c, f or g of its back rank with its rook beside the corner.
void EvalPatterns(const Position& pos, int* opening, int* endgame) {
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

}  // namespace eval
