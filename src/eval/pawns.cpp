/*
 * Builds per-file pawn rank masks and scores pawn structure from them. ComputePawnFiles must run
 * first: it fills pos->pawn_file_bits with one bit per pawn rank for each colour and file, which
 * ComputePawnInfo then reads. For each side, ComputePawnInfo tests every pawn against its own and
 * neighbouring files for doubled, isolated, backward, passed and candidate status. It also notes a
 * pawn on rank 1 and a lone file of pawns with no enemy pawn ahead on either side, then stores
 * White's minus Black's opening and endgame totals, scaled by PawnStructureWeight / 256.
 */
#include "eval/pawns.h"

#include <bit>

#include "eval/tables.h"

namespace eval {

void ComputePawnFiles(Position* pos) {
    // Cleared first, since the loop below only ORs bits in.
    for (auto& colour : pos->pawn_file_bits)
        for (int& bits : colour) bits = 0;
    for (int colour = 0; colour < 2; ++colour)
        for (U64 b = pos->piece_bb[PieceOf[colour][1]]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            pos->pawn_file_bits[colour][Sqfile[sq]] |= 1 << PawnRank[colour][sq];
        }
}

void ComputePawnInfo(PawnInfo* info, Position* pos) {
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

        for (U64 b = pos->piece_bb[PieceOf[me][1]]; b; b &= b - 1) {
            const int sq = LowestSquare(b);
            const int f = Sqfile[sq], r = PawnRank[me][sq];

            file_mask |= 1u << f;
            if (r == 1) info->pawn_flags[me] |= BackRankFlag;

            // t1 holds the own pawns on the two neighbouring files, and t2 every pawn of either
            // colour on the pawn's own file.
            const unsigned t1 = own(f - 1) | own(f + 1);
            const unsigned t2 = own(f) | enemy(f);
            const unsigned enemy_sides = enemy(f - 1) | enemy(f + 1);

            // Doubled when another own pawn on the file lies in RanksBelow[r].
            const bool doubled = (own(f) & RanksBelow[r]) != 0;
            const bool isolated = t1 == 0;
            bool backward = false;
            // Backward needs a neighbour, but none at or behind its rank.
            if (!isolated && (t1 & RanksUpTo[r]) == 0) {
                backward = true;
                // If a neighbour stands one step ahead, the pawn is still let off when nothing is
                // on its file in that step and no enemy neighbour covers the next two.
                if ((t1 & RanksNext1[r]) != 0) {
                    if ((t2 & RanksNext1[r]) == 0 && (enemy_sides & RanksNext2[r]) == 0) backward = false;
                } else if (r == 1 && (t1 & RankBit[3]) != 0) {
                    if ((t2 & RanksNext2[1]) == 0 && (enemy_sides & RanksNext3[1]) == 0) backward = false;
                }
            }

            // Open means no pawn of either colour ahead on its own file.
            const bool open = (t2 & RanksAbove[r]) == 0;
            bool candidate = false;
            if (open) {
                if ((enemy_sides & RanksAbove[r]) == 0) {
                    // Passed pawns set a bit in passed_files and take no candidate bonus.
                    info->passed_files[me] |= static_cast<uint8_t>(1u << f);
                } else {
                    // Own neighbours at or behind the pawn, minus enemy neighbours anywhere ahead;
                    // one of each gives 0, which still qualifies.
                    const int support = MaskCount[own(f - 1) & RanksUpTo[r]] + MaskCount[own(f + 1) & RanksUpTo[r]] -
                                        MaskCount[enemy(f - 1) & RanksAbove[r]] -
                                        MaskCount[enemy(f + 1) & RanksAbove[r]];
                    // A pawn on its first rank has no rank behind it.
                    const unsigned behind = r > 0 ? RankBit[r - 1] : 0;
                    // Own neighbours one rank behind, minus enemy neighbours one rank ahead; both
                    // this and support must be at least 0.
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
                // Isolated and backward pawns pay a different opening penalty when their file is
                // open ahead.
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
        // Only when every own pawn stands on one file, and no enemy pawn on either neighbouring
        // file is ahead of the rearmost of them.
        if (std::popcount(file_mask) == 1) {
            const int f = std::countr_zero(file_mask);
            const int rear = MaskLowestRank[own(f)];
            if (((enemy(f - 1) | enemy(f + 1)) & RanksAbove[rear]) == 0) {
                const int front = MaskHighestRank[own(f)];
                const int rank = me == WHITECOLOR ? front : 7 - front;
                // Stored as rank * 8 + file from the front pawn's rank, with 7 - front taken for
                // Black; White's front pawn on rank 5 of file 2 gives 42.
                info->lone_file_pawn[me] = static_cast<uint8_t>(rank * 8 + f);
            }
        }
    }
    // White minus Black, times PawnStructureWeight / 256 with truncation toward zero, then
    // narrowed to int16.
    info->opening = static_cast<int16_t>(((op[WHITECOLOR] - op[BLACKCOLOR]) * PawnStructureWeight) / 256);
    info->endgame = static_cast<int16_t>(((eg[WHITECOLOR] - eg[BLACKCOLOR]) * PawnStructureWeight) / 256);
}

}  // namespace eval
