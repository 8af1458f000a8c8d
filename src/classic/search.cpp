#include "classic/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/make_move.h"
#include "board/move.h"
#include "classic/classic_search.h"
#include "classic/request.h"
#include "classic/sungnext.h"
#include "classic/trans.h"
#include "eval/evaluation.h"
#include "util/clock.h"

namespace {
// Nodes deeper than this, or with a full undo stack, return the static evaluation.
constexpr int MAX_PLY = 510;
constexpr int MAX_LENGTH = MAX_UNDO - 1;


// A repetition of a position 4, 6, 8, ... plies back within the reversible moves. The undo
// stack may hold fewer records than halfmove_clock counts (a trimmed game history), hence both bounds.
inline bool repeats(const Position& b) {
    if (b.halfmove_clock < 4) return false;
    const int limit = std::min(b.halfmove_clock, b.undo_count);
    for (int k = 4; k <= limit; k += 2)
        if (b.undo_stack[b.undo_count - k].hash_key == b.hash_key) return true;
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

// The filters cost no system call; in a timed search the clock is read at every count except the
// multiples of 4096, from the first iteration on, since one iteration can already outlast the budget.
void ClassicSearch::ZevoCheckMsg(SearchParameter_t& param) {
    if ((nodes.load(std::memory_order_relaxed) & 4095) == 0) return;
    if (param.node_limit && nodes.load(std::memory_order_relaxed) >= param.node_limit) {
        abort_search.store(1, std::memory_order_relaxed);
        return;
    }
    if (param.infinite) return;
    if (param.depth != 0) return;
    if (param.ponder.load(std::memory_order_relaxed)) return;
    if (move_time.load(std::memory_order_relaxed) < 0) return;
    ZevoCheckClock();
}

int ClassicSearch::ZevoSearch(Position& board, int ply, int alpha, int beta, int depth, unsigned int* pv,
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
    if (ply > MAX_PLY || board.undo_count > MAX_LENGTH) return eval::Evaluate(board, pawn_cache_);

    const int us = board.turn, them = us ^ 1;
    const bool in_check = board.in_check(us);
    unsigned int child[PV_LENGTH];
    child[0] = 0;

    // The static evaluation serves only the null-move test, so it is computed only where the
    // other conditions already allow a null move; the search is the same either way.
    if (depth >= 2 && !in_check && HasPieces(board, us) && eval::Evaluate(board, pawn_cache_) >= beta) {
        DoNullMove(board);
        score = -ZevoSearch(board, ply + 1, -beta, -beta + 1, depth - 3, child, param);
        UndoNullMove(board);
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
        if (board.in_check(us)) {
            UndoMove(board);
            continue;
        }
        const int new_depth = board.in_check(them) ? depth : depth - 1;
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
            ZevoIncreaseHist(m, depth, ply);
            ZevoTransStore(board, m, score, TRANS_LOWER, depth, ply);
            return score;
        }
        if (score > best) {
            best = score;
            if (score > alpha) {
                copy_line(pv, m, child);
                alpha = score;
                if (ply == 0) ZevoDisplayPvVariant(board, score, pv);
            }
        }
    }

    if (best == -MAX_VALUE) return in_check ? ply - WIN_VALUE : DRAW_VALUE;
    if (pv[0] != 0) {
        ZevoIncreaseHist(pv[0], depth, ply);
        ZevoTransStore(board, pv[0], best, TRANS_EXACT, depth, ply);
        return best;
    }
    ZevoTransStore(board, 0, best, TRANS_UPPER, depth, ply);
    return best;
}

int ClassicSearch::ZevoQuiesce(Position& board, int ply, int alpha, int beta, unsigned int* pv, SearchParameter_t& param) {
    count_node(param);
    if (stopped()) return 0;
    pv[0] = 0;
    if (repeats(board)) return DRAW_VALUE;
    if (ply > MAX_PLY || board.undo_count > MAX_LENGTH) return eval::Evaluate(board, pawn_cache_);

    int best = eval::Evaluate(board, pawn_cache_);
    if (best >= beta) return best;
    if (best > alpha) alpha = best;

    const int us = board.turn;
    unsigned int child[PV_LENGTH];
    MOVES moves;
    ZevoInitCaptures(board, moves);
    while (const unsigned int m = ZevoNextCapture(&moves)) {
        DoMove(board, m);
        if (board.in_check(us)) {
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

void ClassicSearch::ZevoDisplayPvVariant(Position& board, int score, unsigned int* pv) {
    // Other threads print too: the whole line goes out in one write.
    char line[PV_LENGTH * 6 + 128];
    int shown = score;
    if (score >= -29999 && score <= 29999) shown = score + (board.material[0] + board.material[1]) % 11 - 5;
    int n = std::snprintf(line, 128, "info  depth %d time %lld nodes %llu score cp %d pv ",
                          root_depth.load(std::memory_order_relaxed),
                          static_cast<long long>(NowMs() - start_time.load(std::memory_order_relaxed)),
                          static_cast<unsigned long long>(nodes.load(std::memory_order_relaxed)), shown);
    if (n < 0 || n > 127) n = 127;
    for (int i = 0; i < PV_LENGTH - 1 && pv[i]; ++i) {
        WriteUciMove(pv[i], line + n);
        n += static_cast<int>(std::strlen(line + n));
        line[n++] = ' ';
    }
    line[n++] = '\n';
    out_.write(std::string_view(line, static_cast<std::size_t>(n)));
}
