#include "classic/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "util/clock.h"
#include "eval/evaluation.h"
#include "board/make_move.h"
#include "board/move.h"
#include "classic/sungnext.h"
#include "classic/think.h"
#include "classic/trans.h"

namespace {
// Nodes deeper than this, or with a full undo stack, return the static evaluation.
constexpr int MAX_PLY = 510;
constexpr int MAX_LENGTH = MAX_UNDO - 1;

inline bool stopped() { return abort_search.load(std::memory_order_relaxed) != 0; }

inline void count_node(SearchParameter_t& param) {
    // Only this thread writes the counter, so a plain load and store suffice.
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ZevoCheckMsg(param);
}

// A repetition of a position 4, 6, 8, ... plies back within the reversible moves. The undo
// stack may hold fewer records than cap50 counts (a trimmed game history), hence both bounds.
inline bool repeats(const charboard_typ& b) {
    if (b.cap50 < 4) return false;
    const int limit = std::min(b.cap50, b.length);
    for (int k = 4; k <= limit; k += 2)
        if (b.history[b.length - k].hash_key == b.hash_key) return true;
    return false;
}

inline void copy_line(unsigned int* pv, unsigned int move, const unsigned int* child) {
    pv[0] = move;
    int i = 0;
    while (i < PV_LENGTH - 2 && child[i]) {
        pv[i + 1] = child[i];
        ++i;
    }
    pv[i + 1] = 0;
}
}  // namespace

int ZevoSearch(charboard_typ& board, int ply, int alpha, int beta, int depth, unsigned int* pv,
               SearchParameter_t& param) {
    if (depth < 1) return ZevoQuiesce(board, ply, alpha, beta, pv, param);
    count_node(param);
    if (stopped()) return 0;
    // The root keeps the previous iteration's line until a move raises alpha.
    if (ply != 0) pv[0] = 0;
    if (ply != 0 && repeats(board)) return DRAW_VALUE;

    unsigned int hash_move = 0;
    int score = 0;
    if (ZevoTransRetrieve(board, &hash_move, &score, alpha, beta, depth, ply)) return score;
    if (ply > MAX_PLY || board.length > MAX_LENGTH) return ZevoEvaluate(board);

    const int us = board.turn, them = us ^ 1;
    const bool in_check = board.king_in_attack(us);
    unsigned int child[PV_LENGTH];
    child[0] = 0;

    // The static evaluation serves only the null-move test, so it is computed only where the
    // other conditions already allow a null move; the search is the same either way.
    if (depth >= 2 && !in_check && HasPieces(board, us) && ZevoEvaluate(board) >= beta) {
        DoNullmove(board);
        score = -ZevoSearch(board, ply + 1, -beta, -beta + 1, depth - 3, child, param);
        UndoNullmove(board);
        if (stopped()) return 0;
        if (score >= beta) {
            ZevoTransStore(board, 0, score, TRANS_LOWER, depth, ply);
            return score;
        }
    }

    int best = -MAX_VALUE;
    MOVES moves;
    ZevoInitMoves(board, moves, hash_move, ply);
    while (const unsigned int m = ZevoNextMove(&moves)) {
        DoMove(board, m);
        if (board.king_in_attack(us)) {
            UndoMove(board);
            continue;
        }
        const int new_depth = board.king_in_attack(them) ? depth : depth - 1;
        if (best == -MAX_VALUE) {
            score = -ZevoSearch(board, ply + 1, -beta, -alpha, new_depth, child, param);
        } else {
            score = -ZevoSearch(board, ply + 1, -alpha - 1, -alpha, new_depth, child, param);
            if (!stopped() && score > alpha && score < beta)
                score = -ZevoSearch(board, ply + 1, -beta, -alpha, new_depth, child, param);
        }
        UndoMove(board);
        if (stopped()) return 0;
        if (score >= beta) {
            ZevoIncreasHist(board, m, depth, ply);
            ZevoTransStore(board, m, score, TRANS_LOWER, depth, ply);
            return score;
        }
        if (score > best) {
            best = score;
            if (score > alpha) {
                copy_line(pv, m, child);
                alpha = score;
                if (ply == 0) ZevoDisplayPvVarient(board, score, pv);
            }
        }
    }

    if (best == -MAX_VALUE) return in_check ? ply - WIN_VALUE : DRAW_VALUE;
    if (pv[0] != 0) {
        ZevoIncreasHist(board, pv[0], depth, ply);
        ZevoTransStore(board, pv[0], best, TRANS_EXACT, depth, ply);
        return best;
    }
    ZevoTransStore(board, 0, best, TRANS_UPPER, depth, ply);
    return best;
}

int ZevoQuiesce(charboard_typ& board, int ply, int alpha, int beta, unsigned int* pv, SearchParameter_t& param) {
    count_node(param);
    if (stopped()) return 0;
    pv[0] = 0;
    if (repeats(board)) return DRAW_VALUE;
    if (ply > MAX_PLY || board.length > MAX_LENGTH) return ZevoEvaluate(board);

    int best = ZevoEvaluate(board);
    if (best >= beta) return best;
    if (best > alpha) alpha = best;

    const int us = board.turn;
    unsigned int child[PV_LENGTH];
    MOVES moves;
    ZevoInitCaptures(board, moves);
    while (const unsigned int m = ZevoNextCapture(&moves)) {
        DoMove(board, m);
        if (board.king_in_attack(us)) {
            UndoMove(board);
            continue;
        }
        const int score = -ZevoQuiesce(board, ply + 1, -beta, -alpha, child, param);
        UndoMove(board);
        if (stopped()) return 0;
        if (score >= beta) return score;
        if (score > best) {
            best = score;
            if (score > alpha) {
                copy_line(pv, m, child);
                alpha = score;
            }
        }
    }
    return best;
}

void ZevoDisplayPvVarient(charboard_typ& board, int score, unsigned int* pv) {
    // Other threads print too: the whole line goes out in one write.
    char line[PV_LENGTH * 6 + 128];
    int shown = score;
    if (score >= -29999 && score <= 29999) shown = score + (board.material[0] + board.material[1]) % 11 - 5;
    int n = std::snprintf(line, 128, "info  depth %d time %lld nodes %llu score cp %d pv ",
                          root_depth.load(std::memory_order_relaxed),
                          static_cast<long long>(get_time() - start_time.load(std::memory_order_relaxed)),
                          static_cast<unsigned long long>(nodes.load(std::memory_order_relaxed)), shown);
    if (n < 0 || n > 127) n = 127;
    for (int i = 0; i < PV_LENGTH - 1 && pv[i]; ++i) {
        UciMoveText(pv[i], line + n);
        n += static_cast<int>(std::strlen(line + n));
        line[n++] = ' ';
    }
    line[n++] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(n), stdout);
    std::fflush(stdout);
}
