/*
 * Orders one search node's moves in stages and hands them out one at a time through ZevoNextMove:
 * the hash move, captures by ZevoMvvLva with losing ones deferred, two killers, quiet moves by
 * history, then the deferred captures. Moves are generated once into que and copied into moves,
 * with captures at the front and quiet moves after them; next and last bound the slice being
 * picked from. ZevoInitMoves must run before ZevoNextMove. ZevoInitCaptures with ZevoNextCapture
 * serves capture-only searches, which drop losing captures outright. ZevoIncreaseHist fills the
 * history and killer tables that later pickers read.
 */
#include "classic/sungnext.h"

#include "classic/classic_search.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "board/attack_tables.h"
#include "board/move.h"

namespace {

inline int square_order(unsigned int m) { return MoveFromSq(m) * 64 + MoveToSq(m); }

// Promotions and en passant count as captures here even with nothing on the target, so ZevoMvvLva
// orders them and the quiet stage never sees them.
inline bool is_capture_stage(unsigned int m) {
    return MoveToPiece(m) != 0 || (m & (MOVE_EP_MASK | MOVE_PROMOTE_MASK)) != 0;
}

// A killer is tried only if it is nonzero, quiet, not the hash move already tried, and among this
// position's generated moves.
bool killer_playable(const MOVES& mv, unsigned int k) {
    if (k == 0 || k == mv.hash_move || MoveToPiece(k) != 0) return false;
    for (int i = 0; i < mv.que.count; ++i)
        if (mv.que.entries[i].move == k) return true;
    return false;
}

// Both the capture and the quiet stage call this; the flag keeps the second call from generating
// again.
void generate_all(MOVES& mv) {
    if (mv.generated) return;
    GenerateMoves(mv.board->turn, *mv.board, mv.que);
    mv.generated = true;
}




// History is looked up by the piece standing on the from-square, through its zevo_piece_idx row.
void score_quiet(MOVES& mv) {
    const Position& b = *mv.board;
    for (unsigned int* p = mv.next; p < mv.last; ++p) {
        const unsigned int m = *p;
        mv.scores[p - mv.moves] = mv.history[zevo_piece_idx[b.board[MoveFromSq(m)] & 15]][MoveToSq(m)];
    }
}
}  // namespace

void ClassicSearch::ZevoClearHist() {
    std::memset(history, 0, sizeof history);
    std::memset(killer, 0, sizeof killer);
}

void ClassicSearch::ZevoInitMoves(Position& board, MOVES& mv, unsigned int hash_move, int ply) {
    mv.board = &board;
    mv.history = history;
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
    mv.capture_count = static_cast<int>(out - mv.moves);
    return out;
}

unsigned int* ZevoGenerateQuiet(MOVES& mv) {
    generate_all(mv);
    // Quiet moves go after the capture region, so the losing captures parked at its front stay
    // intact.
    unsigned int* out = mv.moves + mv.capture_count;
    for (int i = 0; i < mv.que.count; ++i) {
        const unsigned int m = mv.que.entries[i].move;
        if (!is_capture_stage(m)) *out++ = m;
    }
    return out;
}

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
    const long first = mv->next - moves, end = mv->last - moves;
    long best = first;
    int best_score = scores[first], best_order = square_order(moves[first]);
    for (long i = first + 1; i < end; ++i) {
        const int s = scores[i];
        if (s < best_score) continue;
        const int order = square_order(moves[i]);
        // Example: scores 4, 9, 9 with orders 100, 300, 200 pick the second entry; a later entry
        // scoring 9 with order 300 would not displace it.
        if (s > best_score || order > best_order) {
            best = i;
            best_score = s;
            best_order = order;
        }
    }
    const unsigned int picked = moves[best];
    if (best != first) {
        // Shifts the passed-over entries up one slot so the picked move lands at first, which next
        // then steps past.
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
            // The hash move is tried before anything is generated; if it is not playable, the
            // picker goes on to the captures.
            if (mv->hash_move && IsPlayableMove(*mv->board, mv->hash_move)) return mv->hash_move;
            break;
        case 1:
            mv->next = mv->moves;
            mv->last = ZevoGenerateCaptures(*mv);
            ScoreCaptures(mv);
            mv->bad_last = mv->bad_moves;
            mv->stage = 2;
            break;
        case 2:
            while (mv->next < mv->last) {
                const unsigned int m = SelectBest(mv);
                // The hash move was already handed out in stage 0.
                if (m == mv->hash_move) continue;
                if (IsLosingCapture(*mv->board, m)) {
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
            if (killer_playable(*mv, mv->killer1)) return mv->killer1;
            break;
        case 4:
            mv->stage = 5;
            if (killer_playable(*mv, mv->killer2)) return mv->killer2;
            break;
        case 5:
            mv->next = mv->moves + mv->capture_count;
            mv->last = ZevoGenerateQuiet(*mv);
            score_quiet(*mv);
            mv->stage = 6;
            break;
        case 6:
            while (mv->next < mv->last) {
                const unsigned int m = SelectBest(mv);
                // A quiet move equal to a killer must have passed killer_playable and been handed
                // out already, so skipping it loses nothing.
                if (m == mv->hash_move || m == mv->killer1 || m == mv->killer2) continue;
                return m;
            }
            // Turns next and last to the deferred losing captures, which come out in the order
            // they were deferred.
            mv->next = mv->bad_moves;
            mv->last = mv->bad_last;
            mv->stage = 7;
            break;
        case 7:
            if (mv->next < mv->last) return *mv->next++;
            mv->stage = 8;
            // Stage 8 and every later call return 0: the node has no moves left.
            return 0;
        default:
            return 0;
        }
    }
}

void ZevoInitCaptures(Position& board, MOVES& mv) {
    mv.board = &board;
    mv.history = nullptr;
    mv.stage = 0;
    mv.hash_move = 0;
    mv.killer1 = mv.killer2 = 0;
    // Marked generated so generate_all never replaces this capture-only list with the full one.
    mv.generated = true;
    GenerateCaptures(board.turn, board, mv.que);
    for (int i = 0; i < mv.que.count; ++i) mv.moves[i] = mv.que.entries[i].move;
    mv.capture_count = mv.que.count;
    mv.next = mv.moves;
    mv.last = mv.moves + mv.que.count;
    mv.bad_moves = mv.bad_last = mv.moves;
    ScoreCaptures(&mv);
}

unsigned int ZevoNextCapture(MOVES* mv) {
    while (mv->next < mv->last) {
        // Losing captures are dropped rather than deferred; 0 ends the list.
        const unsigned int m = SelectBest(mv);
        if (!IsLosingCapture(*mv->board, m)) return m;
    }
    return 0;
}

int ZevoMvvLva(const Position* board, unsigned int move) {
    // Example: victim type 5 taken by attacker type 1 scores 29 and by attacker type 2 scores 28,
    // so for one victim the cheaper attacker sorts first.
    if (board->board[MoveToSq(move)] != 0) return 6 * PieceTypeOf[MoveToPiece(move)] - PieceTypeOf[MoveFromPiece(move)];
    // Other moves reaching this point with an empty target, such as en passant, get a flat 5.
    if (!IsPromoteMove(move)) return 5;
    return PromoteType(move) - 6;
}




void ClassicSearch::ZevoIncreaseHist(unsigned int move, int depth, int ply) {
    // Captures and promotions earn no history and no killer slot; ZevoMvvLva orders them instead.
    if (MoveToPiece(move) != 0 || IsPromoteMove(move)) return;
    if ((move & MOVE_EP_MASK) && !(move & MOVE_CASTLE_MASK)) return;
    int& h = history[zevo_piece_idx[MoveFromPiece(move)]][MoveToSq(move)];
    // No ageing within a search: saturate so a very long search cannot overflow.
    h = (depth > 0 && h > INT_MAX - depth) ? INT_MAX : h + depth;
    if (ply < 0 || ply >= KILLER_PLIES) return;
    // A repeat of the first killer changes nothing, and the second killer moves up by a swap, so
    // the two slots never hold the same nonzero move.
    if (killer[ply][0] != move) {
        killer[ply][1] = killer[ply][0];
        killer[ply][0] = move;
    }
}
