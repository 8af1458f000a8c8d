/*
 * Orders moves for a search node in stages and provides what that ordering needs: a legality check
 * for a stored move, static exchange evaluation, and history and killer bookkeeping. A caller runs
 * ZevoInitMoves and then ZevoNextMove until it returns 0. The moves come in this order: the hash
 * move, winning or even captures by MVV-LVA, two killers, quiet moves by history, then the
 * deferred losing captures. ZevoInitCaptures with ZevoNextCapture gives only the non-losing
 * captures. The history and killer tables are global: ZevoIncreasHist fills them, ZevoInitMoves
 * and the quiet scoring read them, and ZevoClearHist wipes both.
 */
#include "sungnext.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "bitboard.h"
#include "move.h"

// Quiet-move scores indexed by zevo_piece_idx of the moving piece and the target square; they only
// grow until ZevoClearHist.
int history[13][64];
// Two quiet moves per ply that caused cut-offs, the newest in slot 0.
unsigned int killer[KILLER_PLIES][2];

namespace {
// Bits a move word may carry; anything else comes from a damaged or colliding table entry.
constexpr unsigned int kMoveBits = MOVE_FROM_SQ_MASK | MOVE_TO_SQ_MASK | MOVE_FROM_PIECE_MASK | MOVE_TO_PIECE_MASK |
                                   MOVE_ProCasEp_MASK;

// Tie-break key for equal scores: from * 64 + to is unique per square pair, so the winner never
// depends on list order.
inline int square_order(unsigned int m) { return MoveFromSq(m) * 64 + MoveToSq(m); }

// Moves with a target piece, an en passant flag or a promotion flag go to the capture stage;
// everything else is quiet.
inline bool is_capture_stage(unsigned int m) {
    return MoveToPiece(m) != 0 || (m & (MOVE_EP_MASK | MOVE_PROMOTE_MASK)) != 0;
}

// A killer is offered only if it is a non-capture, is not the hash move, and appears in this
// position's generated list, so a killer that cannot be played here is skipped.
bool killer_playable(const MOVES& mv, unsigned int k) {
    if (k == 0 || k == mv.hash_move || MoveToPiece(k) != 0) return false;
    for (int i = 0; i < mv.que.count; ++i)
        if (mv.que.entries[i].move == k) return true;
    return false;
}

// Fills que once; both the capture and the quiet stages filter that one list.
void generate_all(MOVES& mv) {
    if (mv.generated) return;
    GenerateMyMoves(mv.board->turn, *mv.board, mv.que);
    mv.generated = true;
}

struct CastleRule {
    unsigned int move;
    int colour, right, rook_square, rook, king_square, passed_square;
    U64 between;
};
// Squares count 0 to 63 with the white king on 4 and the black king on 60; between lists the
// squares that must be empty, and passed_square is the one the king crosses.
constexpr CastleRule kCastleRules[4] = {
    {WKCASTLE_MOVE, WHITECOLOR, WKCASTLE_FLAG, 7, wRook, 4, 5, (1ULL << 5) | (1ULL << 6)},
    {WQCASTLE_MOVE, WHITECOLOR, WQCASTLE_FLAG, 0, wRook, 4, 3, (1ULL << 1) | (1ULL << 2) | (1ULL << 3)},
    {BKCASTLE_MOVE, BLACKCOLOR, BKCASTLE_FLAG, 63, bRook, 60, 61, (1ULL << 61) | (1ULL << 62)},
    {BQCASTLE_MOVE, BLACKCOLOR, BQCASTLE_FLAG, 56, bRook, 60, 59, (1ULL << 57) | (1ULL << 58) | (1ULL << 59)},
};

// Castling is accepted only as the exact constant of the side to move, with its right, the rook
// in the corner, the squares between empty and the king's start and passing squares safe.
int castle_playable(const charboard_typ& b, unsigned int move, int us) {
    for (const CastleRule& r : kCastleRules) {
        if (r.move != move || r.colour != us) continue;
        return (b.castle & r.right) && b.board[r.rook_square] == r.rook && !(b.abitpos & r.between) &&
               !AttackedByColor(b, us ^ 1, r.king_square) && !AttackedByColor(b, us ^ 1, r.passed_square);
    }
    // No rule matches this constant for the side to move.
    return 0;
}

int pawn_playable(const charboard_typ& b, unsigned int move, int us, int from, int to, int target) {
    // Step is positive for a forward move of either colour, so 8 is a push, 16 a double push and 7
    // or 9 a diagonal.
    const int step = us == WHITECOLOR ? to - from : from - to;
    const int file = Sqfile[from];
    const int rank = PawnRank[us][from];
    if (move & MOVE_EP_MASK) {
        // The passed pawn must stand behind the target square, beside this pawn.
        const int passed = us == WHITECOLOR ? to - 8 : to + 8;
        // The file tests stop a diagonal from wrapping around the board edge: a white step of 7
        // moves one file left, so a pawn on file 0 cannot make it.
        const bool diagonal = (step == 7 && file != (us == WHITECOLOR ? 0 : 7)) ||
                              (step == 9 && file != (us == WHITECOLOR ? 7 : 0));
        return to == b.enpass && rank == 4 && diagonal && b.board[passed] == StoneId[us ^ 1][1];
    }
    if (step == 16) {
        // Flipping bit 3 gives the skipped square for both colours, e.g. white 12 to 28 gives 20,
        // and black 52 to 36 gives 44.
        const int between = to ^ 8;
        return rank == 1 && !IsPromoteMove(move) && target == 0 && b.board[between] == 0;
    }
    // Promotion flags belong exactly to moves onto the last rank.
    if ((rank == 6) != IsPromoteMove(move)) return 0;
    if (step == 8) return target == 0;
    // ZevoLegalMove has already checked the target's colour, so a nonzero target here is an enemy
    // piece.
    if (step == 7) return file != (us == WHITECOLOR ? 0 : 7) && target != 0;
    if (step == 9) return file != (us == WHITECOLOR ? 7 : 0) && target != 0;
    return 0;
}

void score_quiet(MOVES& mv) {
    const charboard_typ& b = *mv.board;
    for (unsigned int* p = mv.next; p < mv.last; ++p) {
        const unsigned int m = *p;
        // Scores by the piece on the from-square and the target square, stored at the same index
        // as the move.
        mv.scores[p - mv.moves] = history[zevo_piece_idx[b.board[MoveFromSq(m)] & 15]][MoveToSq(m)];
    }
}
}  // namespace

void ZevoClearHist() {
    std::memset(history, 0, sizeof history);
    std::memset(killer, 0, sizeof killer);
}

// Resets every cursor of the picker; all lists share the moves array, and bad captures are written
// back over its already handed-out front.
void ZevoInitMoves(charboard_typ& board, MOVES& mv, unsigned int hash_move, int ply) {
    mv.board = &board;
    mv.stage = 0;
    mv.hash_move = hash_move;
    mv.next = mv.last = mv.moves;
    mv.generated = false;
    mv.que.count = 0;
    mv.capture_count = 0;
    mv.bad_moves = mv.bad_last = mv.moves;
    // The killer table covers plies below KILLER_PLIES only; deeper nodes go without killers.
    if (ply >= 0 && ply < KILLER_PLIES) {
        mv.killer1 = killer[ply][0];
        mv.killer2 = killer[ply][1];
    } else {
        mv.killer1 = mv.killer2 = 0;
    }
}

unsigned int* ZevoGenerateCaptures(MOVES& mv) {
    generate_all(mv);
    unsigned int* out = mv.moves;
    for (int i = 0; i < mv.que.count; ++i) {
        const unsigned int m = mv.que.entries[i].move;
        if (is_capture_stage(m)) *out++ = m;
    }
    // Quiet moves are later placed after this many entries, so deferred bad captures, which stay
    // inside the capture part, are not overwritten.
    mv.capture_count = static_cast<int>(out - mv.moves);
    return out;
}

unsigned int* ZevoGenerateQuiet(MOVES& mv) {
    generate_all(mv);
    unsigned int* out = mv.moves + mv.capture_count;
    for (int i = 0; i < mv.que.count; ++i) {
        const unsigned int m = mv.que.entries[i].move;
        if (!is_capture_stage(m)) *out++ = m;
    }
    return out;
}

// Each score sits at the same index as its move, so SelectBest can shift both together.
void ScoreCaptures(MOVES* mv) {
    for (unsigned int* p = mv->next; p < mv->last; ++p) mv->scores[p - mv->moves] = ZevoMvvLva(mv->board, *p);
}

unsigned int SelectBest(MOVES* mv) {
    // Picks the first entry of highest score, ties going to the greater from * 64 + to, and
    // shifts the entries it passes over by one. Entries equal in both keys (the four promotions of
    // one capture) keep their order, so the moves come out exactly as a bubbling pass from the
    // last entry would hand them out, with fewer writes.
    unsigned int* const moves = mv->moves;
    int* const scores = mv->scores;
    // Requires next below last, because the first entry is read before any check.
    const long first = mv->next - moves, end = mv->last - moves;
    long best = first;
    int best_score = scores[first], best_order = square_order(moves[first]);
    for (long i = first + 1; i < end; ++i) {
        const int s = scores[i];
        if (s < best_score) continue;
        const int order = square_order(moves[i]);
        if (s > best_score || order > best_order) {
            best = i;
            best_score = s;
            best_order = order;
        }
    }
    const unsigned int picked = moves[best];
    if (best != first) {
        std::memmove(moves + first + 1, moves + first, sizeof(unsigned int) * static_cast<size_t>(best - first));
        std::memmove(scores + first + 1, scores + first, sizeof(int) * static_cast<size_t>(best - first));
        moves[first] = picked;
        scores[first] = best_score;
    }
    ++mv->next;
    return picked;
}

unsigned int ZevoNextMove(MOVES* mv) {
    for (;;) {
        switch (mv->stage) {
        case 0:
            mv->stage = 1;
            // The stored move may not fit this board, so it is checked before use; it is tried
            // before anything is generated.
            if (mv->hash_move && ZevoLegalMove(*mv->board, mv->hash_move)) return mv->hash_move;
            break;
        case 1:
            mv->next = mv->moves;
            mv->last = ZevoGenerateCaptures(*mv);
            ScoreCaptures(mv);
            // Bad captures are collected from the start of moves, over entries SelectBest has
            // already passed.
            mv->bad_last = mv->bad_moves;
            mv->stage = 2;
            break;
        case 2:
            while (mv->next < mv->last) {
                const unsigned int m = SelectBest(mv);
                // Stage 0 already returned or rejected the hash move, so it is not handed out
                // twice.
                if (m == mv->hash_move) continue;
                if (BadCapture(*mv->board, m)) {
                    // Never overtakes next: at most one deferred move per move handed out.
                    *mv->bad_last++ = m;
                    continue;
                }
                return m;
            }
            mv->stage = 3;
            break;
        case 3:
            mv->stage = 4;
            // Killers come after every non-losing capture but before any history-ordered quiet
            // move.
            if (killer_playable(*mv, mv->killer1)) return mv->killer1;
            break;
        case 4:
            mv->stage = 5;
            if (killer_playable(*mv, mv->killer2)) return mv->killer2;
            break;
        case 5:
            // Quiets start after the captures, so the deferred bad captures at the front stay
            // intact.
            mv->next = mv->moves + mv->capture_count;
            mv->last = ZevoGenerateQuiet(*mv);
            score_quiet(*mv);
            mv->stage = 6;
            break;
        case 6:
            while (mv->next < mv->last) {
                const unsigned int m = SelectBest(mv);
                // The hash move and both killers belong to earlier stages and are not repeated.
                if (m == mv->hash_move || m == mv->killer1 || m == mv->killer2) continue;
                return m;
            }
            // Losing captures come last, in the order they were deferred, which is their MVV-LVA
            // order.
            mv->next = mv->bad_moves;
            mv->last = mv->bad_last;
            mv->stage = 7;
            break;
        case 7:
            if (mv->next < mv->last) return *mv->next++;
            mv->stage = 8;
            // Any stage past 7 falls to the default case, so further calls keep returning 0.
            return 0;
        default:
            return 0;
        }
    }
}

void ZevoInitCaptures(charboard_typ& board, MOVES& mv) {
    mv.board = &board;
    mv.stage = 0;
    mv.hash_move = 0;
    mv.killer1 = mv.killer2 = 0;
    // Marked as generated so generate_all never adds the full list on top; only the output of
    // CaptureLegalMoves is used.
    mv.generated = true;
    CaptureLegalMoves(board.turn, board, mv.que);
    for (int i = 0; i < mv.que.count; ++i) mv.moves[i] = mv.que.entries[i].move;
    mv.capture_count = mv.que.count;
    mv.next = mv.moves;
    mv.last = mv.moves + mv.que.count;
    mv.bad_moves = mv.bad_last = mv.moves;
    ScoreCaptures(&mv);
}

unsigned int ZevoNextCapture(MOVES* mv) {
    while (mv->next < mv->last) {
        const unsigned int m = SelectBest(mv);
        // Losing captures are dropped here rather than deferred.
        if (!BadCapture(*mv->board, m)) return m;
    }
    return 0;
}

int ZevoMvvLva(const charboard_typ* board, unsigned int move) {
    // Victim type times 6 minus attacker type: a type-1 piece taking a type-5 piece scores 29 and
    // the reverse scores 1, so the most valuable victim comes first and the cheapest attacker
    // breaks ties.
    if (board->board[MoveToSq(move)] != 0) return 6 * StoneType[MoveToPiece(move)] - StoneType[MoveFromPiece(move)];
    // A capture-stage move onto an empty square without promotion scores 5, the same as 6 * 1 - 1
    // for a type-1 piece taking a type-1 piece.
    if (!IsPromoteMove(move)) return 5;
    // A promotion without a capture scores its promotion type minus 6.
    return PromoteType(move) - 6;
}

bool BadCapture(const charboard_typ& board, unsigned int move) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    // Taking a piece of equal or greater value cannot lose material, so SEE runs only when the
    // attacker is worth more.
    if (tp_value[board.board[to] & 15] >= tp_value[board.board[from] & 15]) return false;
    // A move with the en passant bit and no castle bit is never judged bad.
    if ((move & MOVE_EP_MASK) && !(move & MOVE_CASTLE_MASK)) return false;
    return ZevoSEE(board, from, to) < 0;
}

int ZevoSEE(const charboard_typ& board, int from, int to) {
    const U64* pb = board.pbitpos;
    const U64 diagonal = pb[wBishop] | pb[wQueen] | pb[bBishop] | pb[bQueen];
    const U64 straight = pb[wRook] | pb[wQueen] | pb[bRook] | pb[bQueen];
    // The moving piece is lifted first, so sliders behind it count as attackers.
    U64 occupied = board.abitpos & NO_BIT64[from];
    U64 attackers = (AttackedBy(board, to) | (diagonal & BishopAttackTo(occupied, to)) |
                     (straight & RookAttackTo(occupied, to))) &
                    occupied;

    // One entry per capture plus the closing one; a capture takes a piece off the board.
    int gain[66];
    gain[0] = tp_value[board.board[to] & 15];
    int side = board.turn ^ 1;
    // An undefended target is won outright.
    if (!(attackers & board.cbitpos[side])) return gain[0];

    int on_square = board.board[from] & 15;
    int n;
    // A king taking a defended piece gets 32767 for the recapture, which drives the result to
    // -32767.
    if (StoneType[on_square] == 6) {
        gain[1] = 32767;
        n = 2;
    } else {
        n = 1;
        for (;;) {
            // gain[n] is what the side now capturing would net if the exchange stopped after its
            // capture.
            gain[n] = tp_value[on_square] - gain[n - 1];
            const U64 mine = attackers & board.cbitpos[side];
            int sq = -1;
            // Takes the least valuable attacker first, by type 1 to 6; one exists because the
            // side's attackers were checked as nonzero before each pass.
            for (int type = 1; type <= 6; ++type) {
                const U64 kind = mine & pb[StoneId[side][type]];
                if (kind) {
                    sq = LowestSquare(kind);
                    break;
                }
            }
            occupied &= NO_BIT64[sq];
            // Removing the capturer can uncover a slider behind it, so the slider sets are
            // recomputed on the new occupancy.
            attackers |= (diagonal & BishopAttackTo(occupied, to)) | (straight & RookAttackTo(occupied, to));
            attackers &= occupied;
            on_square = board.board[sq];
            side ^= 1;
            if (!(attackers & board.cbitpos[side])) {
                n += 1;
                break;
            }
            // A king recaptures only if nothing can take it back; otherwise its capture is scored
            // as losing the king.
            if (StoneType[on_square] == 6) {
                gain[n + 1] = 32767;
                n += 2;
                break;
            }
            ++n;
        }
    }
    // Each side may stop capturing, so the values fold back from the end: if a rook R takes a pawn
    // P that one pawn defends, gain is {P, R - P} and gain[0] becomes min(P - R, P) = P - R.
    for (int k = n - 1; k >= 1; --k) gain[k - 1] = std::min(-gain[k], gain[k - 1]);
    return gain[0];
}

int ZevoLegalMove(const charboard_typ& board, unsigned int& move) {
    const int us = board.turn;
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int piece = board.board[from], target = board.board[to];
    // The word may not belong to this position, so every field is checked against the board.
    if (piece == 0 || STONECOLOR[piece] != us) return 0;
    if (target != 0 && STONECOLOR[target] != (us ^ 1)) return 0;
    // A colliding table entry may carry any word: make relies on the piece fields, never takes a
    // king, and knows only one special kind per move.
    if (MoveFromPiece(move) != piece || MoveToPiece(move) != target || StoneType[target] == 6) return 0;
    if ((move & ~kMoveBits) != 0 || std::popcount(move & MOVE_ProCasEp_MASK) > 1) return 0;

    // Castling is matched by the whole move constant, not by its squares.
    if (move & MOVE_CASTLE_MASK) return castle_playable(board, move, us);
    if (StoneType[piece] == 1) return pawn_playable(board, move, us, from, to, target);
    // Only pawns may carry en passant or promotion flags.
    if (move & (MOVE_EP_MASK | MOVE_PROMOTE_MASK)) return 0;
    // Any other piece must reach the target square with its own attack pattern.
    return (PieceAttackTo_NoFriendFire(board, piece, from) & BIT64[to]) != 0;
}

void ZevoIncreasHist(const charboard_typ&, unsigned int move, int depth, int ply) {
    // Only quiet moves are learned; captures, promotions and en passant are ordered by MVV-LVA and
    // SEE.
    if (MoveToPiece(move) != 0 || IsPromoteMove(move)) return;
    if ((move & MOVE_EP_MASK) && !(move & MOVE_CASTLE_MASK)) return;
    int& h = history[zevo_piece_idx[MoveFromPiece(move)]][MoveToSq(move)];
    // No ageing within a search: saturate so a very long search cannot overflow.
    h = (depth > 0 && h > INT_MAX - depth) ? INT_MAX : h + depth;
    if (ply < 0 || ply >= KILLER_PLIES) return;
    // Storing the current first killer again leaves both slots unchanged, so the two slots never
    // hold the same move; storing the second-slot move swaps it to the front, e.g. [A, B] becomes
    // [B, A].
    if (killer[ply][0] != move) {
        killer[ply][1] = killer[ply][0];
        killer[ply][0] = move;
    }
}
