#include "search/worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/exchange.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "eval/evaluation.h"
#include "eval/with_network.h"
#include "util/clock.h"

namespace {
// Tunable numbers of the search, each with its reason.
constexpr int kAspirationDelta = 18;      // first window half-width around the previous score
constexpr int kAspirationMinDepth = 5;    // shallow iterations are cheap enough for a full window
constexpr int kRfpMaxDepth = 7;           // static null move: prune when eval - margin beats beta
constexpr int kRfpMargin = 75;            //   margin per ply of depth
constexpr int kNullMinDepth = 3;          // null move: not worth it near the leaves
constexpr int kFutilityMaxDepth = 7;      // quiet moves that cannot lift eval to alpha
constexpr int kFutilityBase = 90;
constexpr int kFutilityPerDepth = 100;
constexpr int kLmpMaxDepth = 8;           // late quiet moves pruned outright near the leaves
constexpr int kSeePruneQuiet = -60;       // quiet moves that lose this much per ply are pruned
constexpr int kSeePruneCapture = -100;    // captures that lose this much per ply are pruned
constexpr int kSeePruneMaxDepth = 6;
constexpr int kIirMinDepth = 4;           // no table move: reduce by one ply instead of searching blind
constexpr int kSingularMinDepth = 7;      // singular test: the table move alone holds beta
constexpr int kSingularMarginPerDepth = 2;  //   others must stay this far per ply below its score
constexpr int kDoubleExtensionMargin = 20;  //   far below: extend by two plies (not at PV nodes)
constexpr int kMaxDoubleExtensions = 6;     //   per line, so a line cannot grow without end
constexpr int kDeltaMargin = 200;         // quiescence: a capture that cannot reach alpha with this is skipped
constexpr int kCorrectionGrain = 256;     // correction history entries count 1/256 of a centipawn
constexpr int kCorrectionMax = 64 * kCorrectionGrain;  // at most 64 cp either way
constexpr int kCorrectionWeightMax = 16;  // a search of depth d moves the entry (d+1)/256 of the way
constexpr int kHistoryDivisor = 16384;    // summed quiet history points that buy one ply less or more reduction

int lmr_table[64][64];

struct LmrInit {
    LmrInit() {
        for (int d = 1; d < 64; ++d)
            for (int m = 1; m < 64; ++m) lmr_table[d][m] = static_cast<int>(0.75 + std::log(d) * std::log(m) / 2.25);
    }
} lmr_init;

inline int lmr(int depth, int move_count) { return lmr_table[std::min(depth, 63)][std::min(move_count, 63)]; }

inline int history_bonus(int depth) { return std::min(16 * depth * depth + 32 * depth, 1600); }

// Moves the entry towards +-HISTORY_MAX by the bonus, less as it nears the bound.
template <typename T>
inline void apply_history(T& h, int bonus) {
    h = static_cast<T>(h + bonus - h * std::abs(bonus) / HISTORY_MAX);
}

}  // namespace

int Worker::evaluate() {
    const int hand_written = eval::Evaluate(board_, pawn_cache_);
    const int v = network_ ? eval::WithNetwork(accumulators_.evaluate(board_), hand_written) : hand_written;
    return std::clamp(v, MATED_IN_MAX + 1, MATE_IN_MAX - 1);
}

// Make and unmake keep the network's accumulators in step when the search evaluates with it.
void Worker::play(unsigned m) {
    if (network_) accumulators_.play(board_, m);
    else DoMove(board_, m);
}
void Worker::undo() {
    if (network_) accumulators_.undo(board_);
    else UndoMove(board_);
}
void Worker::play_null() {
    if (network_) accumulators_.play_null(board_);
    else DoNullMove(board_);
}
void Worker::undo_null() {
    if (network_) accumulators_.undo_null(board_);
    else UndoNullMove(board_);
}

// Static evaluation corrected by what searches of the same pawn structure found: the evaluation's
// errors there tend to persist.
int Worker::corrected_eval(int raw) const {
    const int v = raw + tables_.correction[board_.turn][correction_slot()] / kCorrectionGrain;
    return std::clamp(v, MATED_IN_MAX + 1, MATE_IN_MAX - 1);
}

unsigned Worker::correction_slot() const {
    return static_cast<unsigned>(eval::PawnStructureMix(board_.piece_bb[wPawn], board_.piece_bb[bPawn]) >>
                                 (64 - kCorrectionBits));
}

void Worker::update_correction(int raw, int score, int depth) {
    int& entry = tables_.correction[board_.turn][correction_slot()];
    const int target = std::clamp((score - raw) * kCorrectionGrain, -kCorrectionMax, kCorrectionMax);
    const int weight = std::min(depth + 1, kCorrectionWeightMax);
    entry = std::clamp((entry * (256 - weight) + target * weight) / 256, -kCorrectionMax, kCorrectionMax);
}

uint64_t Worker::total_nodes() const { return control_->total_nodes ? control_->total_nodes() : nodes.load(); }

void Worker::clear() {
    std::memset(&tables_, 0, sizeof tables_);
    std::memset(killers_, 0, sizeof killers_);
}

void Worker::setup(const Position& root, const RootMove* moves, int count, SearchControl* control) {
    board_.copy_from(root);
    control_ = control;
    table_ = control->table;
    network_ = control->network;
    if (network_) accumulators_.reset(*network_, board_);
    root_length_ = board_.undo_count;
    root_count = count;
    for (int i = 0; i < count; ++i) root_moves[i] = moves[i];
    nodes.store(0, std::memory_order_relaxed);
    completed_depth = 0;
    seldepth_ = 0;
    reported_[0] = reported_[1] = 0;
}

void Worker::count_node() {
    const uint64_t n = nodes.load(std::memory_order_relaxed) + 1;
    nodes.store(n, std::memory_order_relaxed);
    if (!main()) return;
    // The node limit counts every thread; alone, this thread stops on the exact count.
    if (control_->node_limit && n >= control_->node_limit) control_->stop = true;
    if ((n & 1023) == 0) check_limits();
}

void Worker::check_limits() {
    const SearchLimits& limits = *control_->limits;
    const SearchSignals& signals = *control_->signals;
    if (limits.node_limit && total_nodes() >= limits.node_limit) control_->stop = true;
    if (signals.stop.load(std::memory_order_relaxed)) control_->stop = true;
    if (!control_->timed || signals.ponder.load(std::memory_order_relaxed)) return;
    if (NowMs() - signals.start_time.load(std::memory_order_relaxed) >= control_->budget.hard) control_->stop = true;
}

// A fifty-move draw, or a repetition: inside the search tree its second occurrence, of a game
// position before the root only its third.
bool Worker::is_draw() const {
    const Position& b = board_;
    if (b.halfmove_clock >= 100) return true;
    const int limit = std::min(b.halfmove_clock, b.undo_count);
    int seen = 0;
    for (int k = 4; k <= limit; k += 2) {
        const int at = b.undo_count - k;
        if (b.undo_stack[at].hash_key != b.hash_key) continue;
        if (at >= root_length_ || ++seen >= 2) return true;
    }
    return false;
}

void Worker::update_pv(int ply, unsigned move) {
    pv_[ply][0] = move;
    std::memcpy(&pv_[ply][1], pv_[ply + 1], sizeof(unsigned) * pv_len_[ply + 1]);
    pv_len_[ply] = pv_len_[ply + 1] + 1;
}

ContinuationRow* Worker::continuation_row(int ply) {
    if (ply < 0 || !stack_[ply].move) return nullptr;
    return &tables_.continuation[stack_[ply].piece][MoveToSq(stack_[ply].move)];
}

void Worker::update_quiet_history(unsigned m, int bonus, int ply) {
    const int piece = MoveFromPiece(m), to = MoveToSq(m);
    apply_history(tables_.history[board_.turn][MoveFromSq(m)][to], bonus);
    for (int back = 1; back <= 2; ++back)
        if (ContinuationRow* row = continuation_row(ply - back)) apply_history((*row)[piece][to], bonus);
}

void Worker::update_capture_history(unsigned m, int bonus) {
    apply_history(tables_.capture[MoveFromPiece(m)][MoveToSq(m)][CapturedType(m)], bonus);
}

void Worker::update_stats(unsigned best, const TriedMoves& tried, int depth, int ply) {
    const int bonus = history_bonus(depth);
    // The moves tried before the cut-off were worse: they learn it too.
    for (int i = 0; i < tried.capture_count; ++i) update_capture_history(tried.captures[i], -bonus);
    if (IsTactical(best)) {
        update_capture_history(best, bonus);
        return;
    }
    update_quiet_history(best, bonus, ply);
    for (int i = 0; i < tried.quiet_count; ++i) update_quiet_history(tried.quiets[i], -bonus, ply);
    if (killers_[ply][0] != best) {
        killers_[ply][1] = killers_[ply][0];
        killers_[ply][0] = best;
    }
    if (ply > 0 && stack_[ply - 1].move) tables_.counter[stack_[ply - 1].piece][MoveToSq(stack_[ply - 1].move)] = best;
}

int Worker::qsearch(int alpha, int beta, int ply) {
    count_node();
    if (stopped()) return 0;
    pv_len_[ply] = 0;
    if (ply > seldepth_) seldepth_ = ply;
    if (is_draw()) return 0;
    if (ply >= MAX_PLY - 1 || board_.undo_count >= MAX_UNDO - 2) return evaluate();

    const uint64_t key = TableKey(board_);
    TableHit hit;
    const bool found = table_->probe(key, ply, hit);
    const bool pv_node = beta - alpha > 1;
    if (found && !pv_node &&
        ((hit.bound == BOUND_EXACT) || (hit.bound == BOUND_LOWER && hit.score >= beta) ||
         (hit.bound == BOUND_UPPER && hit.score <= alpha)))
        return hit.score;

    const int us = board_.turn;
    const bool in_check = board_.in_check(us);
    int best, stand_pat = 0;
    if (in_check) {
        best = -INFINITE_SCORE;
    } else {
        stand_pat = best = corrected_eval(evaluate());
        if (best >= beta) return best;
        if (best > alpha) alpha = best;
    }
    const int old_alpha = alpha;
    unsigned best_move = 0;
    int legal = 0;
    MovePicker picker(board_, tables_, found ? hit.move : 0, in_check);
    while (const unsigned m = picker.next()) {
        // Delta pruning: even winning the piece outright leaves the score below alpha.
        if (!in_check && !IsPromoteMove(m) && stand_pat + TacticalGain(m) + kDeltaMargin <= alpha) continue;
        play(m);
        if (board_.in_check(us)) {
            undo();
            continue;
        }
        ++legal;
        stack_[ply].move = m;
        stack_[ply].piece = MoveFromPiece(m);
        const int score = -qsearch(-beta, -alpha, ply + 1);
        undo();
        if (stopped()) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = m;
                alpha = score;
                update_pv(ply, m);
                if (score >= beta) break;
            }
        }
    }
    if (in_check && legal == 0) return MatedIn(ply);
    // A bare king (or king and pawns) with no capture may have no move at all: stalemate, not
    // the material count. Other positions almost never are, and checking them costs too much.
    if (!in_check && legal == 0 && !HasPieces(board_, us)) {
        unsigned any[MAX_MOVES];
        if (LegalMoves(board_, any) == 0) return 0;
    }
    const int bound = best >= beta ? BOUND_LOWER : alpha > old_alpha ? BOUND_EXACT : BOUND_UPPER;
    table_->store(key, ply, best_move, best, bound, 0);
    return best;
}

int Worker::search(int alpha, int beta, int depth, int ply, bool cut_node) {
    if (depth <= 0) return qsearch(alpha, beta, ply);
    const bool pv_node = beta - alpha > 1;
    count_node();
    if (stopped()) return 0;
    pv_len_[ply] = 0;
    if (ply > seldepth_) seldepth_ = ply;

    if (is_draw()) return 0;
    if (ply >= MAX_PLY - 1 || board_.undo_count >= MAX_UNDO - 2) return evaluate();
    // Mate distance pruning: no line from here beats a mate already found nearer the root.
    alpha = std::max(alpha, MatedIn(ply));
    beta = std::min(beta, MateIn(ply + 1));
    if (alpha >= beta) return alpha;

    const uint64_t key = TableKey(board_);
    TableHit hit;
    const bool found = table_->probe(key, ply, hit);
    const unsigned tt_move = found ? hit.move : 0;
    // A singular test searches this node again without the table move: no cut-off from the
    // table, no pruning of the whole node, nothing stored.
    const unsigned excluded = stack_[ply].excluded;
    if (found && !excluded && !pv_node && hit.depth >= depth &&
        ((hit.bound == BOUND_EXACT) || (hit.bound == BOUND_LOWER && hit.score >= beta) ||
         (hit.bound == BOUND_UPPER && hit.score <= alpha)))
        return hit.score;

    const int us = board_.turn;
    const bool in_check = board_.in_check(us);
    int eval = -INFINITE_SCORE, raw_eval = -INFINITE_SCORE;
    bool improving = false;
    if (!in_check) {
        raw_eval = evaluate();
        eval = corrected_eval(raw_eval);
        // A table bound on the same side of eval is a better guess than eval itself.
        if (found && hit.score > -MATE_IN_MAX && hit.score < MATE_IN_MAX &&
            (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.score > eval) ||
             (hit.bound == BOUND_UPPER && hit.score < eval)))
            eval = hit.score;
        improving = ply >= 2 && stack_[ply - 2].static_eval != -INFINITE_SCORE && eval > stack_[ply - 2].static_eval;
    }
    stack_[ply].static_eval = in_check ? -INFINITE_SCORE : eval;
    killers_[ply + 1][0] = killers_[ply + 1][1] = 0;

    if (!pv_node && !in_check && !excluded) {
        // Reverse futility: the position is so good that a quiet search is unlikely to fall below beta.
        if (depth <= kRfpMaxDepth && eval - kRfpMargin * (depth - improving) >= beta && eval < MATE_IN_MAX)
            return eval;
        // Null move: if passing still beats beta, a real move will too. Not without pieces
        // (zugzwang), not twice in a row.
        if (depth >= kNullMinDepth && eval >= beta && HasPieces(board_, us) && ply > 0 && stack_[ply - 1].move != 0) {
            const int r = 3 + depth / 4 + std::min(3, (eval - beta) / 200);
            stack_[ply].move = 0;
            stack_[ply].piece = 0;
            stack_[ply + 1].doubles = stack_[ply].doubles;
            play_null();
            const int score = -search(-beta, -beta + 1, depth - 1 - r, ply + 1, !cut_node);
            undo_null();
            if (stopped()) return 0;
            if (score >= beta) return score >= MATE_IN_MAX ? beta : score;
        }
    }
    // Internal iterative reduction: without a table move the ordering is poor; search shallower first.
    if (!tt_move && !excluded && depth >= kIirMinDepth && (pv_node || cut_node)) --depth;

    const int them = us ^ 1;
    const unsigned prev = ply > 0 ? stack_[ply - 1].move : 0;
    const unsigned counter = prev ? tables_.counter[stack_[ply - 1].piece][MoveToSq(prev)] : 0;
    const ContinuationRows rows{continuation_row(ply - 1), continuation_row(ply - 2)};
    MovePicker picker(board_, tables_, tt_move, killers_[ply][0], killers_[ply][1], counter, rows);
    TriedMoves tried;
    int best = -INFINITE_SCORE, legal = 0;
    unsigned best_move = 0;
    const int old_alpha = alpha;
    const bool may_prune = ply > 0 && HasPieces(board_, us);

    while (const unsigned m = picker.next()) {
        if (m == excluded) continue;
        const bool tactical = IsTactical(m);
        const bool bad_tactical = tactical && picker.last_was_bad();
        const int hist = tactical ? 0 : QuietHistory(tables_, us, rows, m);
        // Pruning of moves that are unlikely to matter; only once a line is found that is not a
        // mate against us, so a lost position still finds its longest defence.
        if (may_prune && best > MATED_IN_MAX && legal > 0) {
            // Once a mate is in hand every quiet move looks futile; keep them to find a shorter one.
            if (!tactical && alpha < MATE_IN_MAX) {
                // Late move pruning.
                if (!pv_node && !in_check && depth <= kLmpMaxDepth &&
                    tried.quiet_count >= (3 + depth * depth) / (2 - improving))
                    continue;
                // Futility pruning.
                if (!in_check && depth <= kFutilityMaxDepth &&
                    eval + kFutilityBase + kFutilityPerDepth * depth <= alpha)
                    continue;
                // A Chess960 castle names the king's own rook as its target: no exchange to test.
                if (depth <= kSeePruneMaxDepth && !IsCastleMove(m) &&
                    ExchangeGain(board_, MoveFromSq(m), MoveToSq(m)) < kSeePruneQuiet * depth)
                    continue;
            } else if (bad_tactical && depth <= kSeePruneMaxDepth &&
                       ExchangeGain(board_, MoveFromSq(m), MoveToSq(m)) < kSeePruneCapture * depth) {
                continue;
            }
        }
        // Singular extension: when every other move falls well short of the table move's score,
        // the table move is searched deeper. When others hold beta too, the node is cut at once
        // (multi-cut), or the table move is searched shallower if it alone held beta before.
        int extension = 0;
        if (m == tt_move && !excluded && ply > 0 && ply < 2 * root_depth_ && depth >= kSingularMinDepth &&
            hit.depth >= depth - 3 && (hit.bound & BOUND_LOWER) && !IsMateScore(hit.score)) {
            const int singular_beta = hit.score - kSingularMarginPerDepth * depth;
            stack_[ply].excluded = m;
            const int score = search(singular_beta - 1, singular_beta, (depth - 1) / 2, ply, cut_node);
            stack_[ply].excluded = 0;
            if (stopped()) return 0;
            if (score < singular_beta) {
                extension = 1;
                if (!pv_node && score < singular_beta - kDoubleExtensionMargin &&
                    stack_[ply].doubles < kMaxDoubleExtensions)
                    extension = 2;
            } else if (singular_beta >= beta) {
                return singular_beta;
            } else if (hit.score >= beta) {
                extension = -1;
            }
        }
        play(m);
        if (board_.in_check(us)) {
            undo();
            continue;
        }
        ++legal;
        table_->prefetch(TableKey(board_));
        const bool gives_check = board_.in_check(them);
        stack_[ply].move = m;
        stack_[ply].piece = MoveFromPiece(m);
        if (extension == 0 && gives_check) extension = 1;
        stack_[ply + 1].doubles = stack_[ply].doubles + (extension == 2);
        const int new_depth = depth - 1 + extension;

        int score;
        if (legal == 1) {
            score = -search(-beta, -alpha, new_depth, ply + 1, !pv_node && !cut_node);
        } else {
            // Late move reductions: later moves in a well-ordered list rarely matter. Not once a
            // mate is in hand: a reduced search cannot see the shorter mate it would have to beat.
            int r = 0;
            if (depth >= 3 && legal > 1 + pv_node && (!tactical || bad_tactical) && alpha < MATE_IN_MAX) {
                r = lmr(depth, legal);
                if (pv_node) --r;
                if (!improving) ++r;
                if (cut_node) ++r;
                if (m == killers_[ply][0] || m == killers_[ply][1] || m == counter) --r;
                if (gives_check) --r;
                if (in_check) --r;
                r -= hist / kHistoryDivisor;
                r = std::clamp(r, 0, std::max(new_depth - 1, 0));
            }
            score = -search(-alpha - 1, -alpha, new_depth - r, ply + 1, true);
            if (r > 0 && score > alpha && !stopped())
                score = -search(-alpha - 1, -alpha, new_depth, ply + 1, !cut_node);
            if (pv_node && score > alpha && score < beta && !stopped())
                score = -search(-beta, -alpha, new_depth, ply + 1, false);
        }
        undo();
        if (stopped()) return 0;

        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = m;
                alpha = score;
                update_pv(ply, m);
                if (score >= beta) {
                    update_stats(m, tried, depth, ply);
                    break;
                }
            }
        }
        tried.add(m, tactical);
    }

    // Without the excluded move there may be none left: the test then calls the move singular.
    if (legal == 0) return excluded ? alpha : in_check ? MatedIn(ply) : 0;
    const int bound = best >= beta ? BOUND_LOWER : alpha > old_alpha ? BOUND_EXACT : BOUND_UPPER;
    // The search's score teaches the correction when its bound says which side of eval it is on;
    // a capture's gain is the exchange's, not the structure's. A singular test's result is not
    // this node's.
    if (!excluded) {
        if (!in_check && !IsMateScore(best) && !(best_move && IsTactical(best_move)) &&
            !(bound == BOUND_LOWER && best <= raw_eval) && !(bound == BOUND_UPPER && best >= raw_eval))
            update_correction(raw_eval, best, depth);
        table_->store(key, ply, best_move, best, bound, depth);
    }
    return best;
}

int Worker::root_search(int alpha, int beta, int depth) {
    count_node();
    pv_len_[0] = 0;
    const int us = board_.turn, them = us ^ 1;
    int best = -INFINITE_SCORE;
    for (int i = pv_idx_; i < root_count; ++i) {
        RootMove& rm = root_moves[i];
        const unsigned m = rm.move;
        const int n = i - pv_idx_ + 1;
        play(m);
        const bool gives_check = board_.in_check(them);
        stack_[0].move = m;
        stack_[0].piece = MoveFromPiece(m);
        stack_[1].doubles = 0;
        const int new_depth = depth - 1 + (gives_check ? 1 : 0);
        int score;
        if (n == 1) {
            score = -search(-beta, -alpha, new_depth, 1, false);
        } else {
            int r = 0;
            if (depth >= 3 && n > 3 && !IsTactical(m) && !gives_check)
                r = std::clamp(lmr(depth, n) - 1, 0, new_depth - 1);
            score = -search(-alpha - 1, -alpha, new_depth - r, 1, true);
            if (r > 0 && score > alpha && !stopped()) score = -search(-alpha - 1, -alpha, new_depth, 1, false);
            if (score > alpha && score < beta && !stopped()) score = -search(-beta, -alpha, new_depth, 1, false);
        }
        undo();
        // A move whose search was cut short keeps no score: the previous iteration's order stands.
        if (stopped()) return best;
        if (n == 1 || score > alpha) {
            rm.score = score;
            rm.seldepth = seldepth_;
            rm.pv[0] = m;
            const int len = std::min(pv_len_[1], MAX_PLY - 1);
            std::memcpy(&rm.pv[1], pv_[1], sizeof(unsigned) * len);
            rm.pv_len = len + 1;
        } else {
            rm.score = -INFINITE_SCORE;
        }
        if (score > best) {
            best = score;
            if (score > alpha) {
                alpha = score;
                if (score >= beta) break;
            }
        }
    }
    return best;
}

void Worker::report(int depth, int64_t elapsed) {
    if (!control_->reporter) return;
    const int lines = std::min(control_->reported_lines, root_count);
    SearchInfo info;
    info.nodes = total_nodes();
    info.hashfull = table_->hashfull();
    info.ms = elapsed;
    for (int i = 0; i < lines; ++i) {
        const RootMove& rm = root_moves[i];
        const int score = rm.score != -INFINITE_SCORE ? rm.score : rm.prev_score;
        if (score == -INFINITE_SCORE) continue;
        info.depth = depth;
        info.seldepth = std::max(rm.seldepth, depth);
        info.multipv = i + 1;
        info.score = score;
        info.pv = rm.pv;
        info.pv_len = rm.pv_len;
        control_->reporter->info(info);
    }
    reported_[0] = root_moves[0].move;
    reported_[1] = root_moves[0].pv_len > 1 ? root_moves[0].pv[1] : 0;
}

void Worker::iterate() {
    SearchControl& c = *control_;
    const int lines = std::min(c.multipv, root_count);
    unsigned last_best = 0;
    int last_score = -INFINITE_SCORE;
    int stable = 0;
    double changes = 0;
    for (int depth = 1; depth <= c.max_depth; ++depth) {
        // Helpers search some iterations one ply deeper, so the threads spread over the tree.
        const int search_depth = main() ? depth : std::min(depth + (id_ & 1), MAX_PLY - 1);
        for (int i = 0; i < root_count; ++i) root_moves[i].prev_score = root_moves[i].score;
        for (pv_idx_ = 0; pv_idx_ < lines && !stopped(); ++pv_idx_) {
            seldepth_ = 0;
            root_depth_ = search_depth;
            const int prev = root_moves[pv_idx_].prev_score;
            int delta = kAspirationDelta;
            int alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
            if (depth >= kAspirationMinDepth && prev != -INFINITE_SCORE && !IsMateScore(prev)) {
                alpha = std::max(prev - delta, -INFINITE_SCORE);
                beta = std::min(prev + delta, INFINITE_SCORE);
            }
            for (;;) {
                for (int i = pv_idx_; i < root_count; ++i) root_moves[i].score = -INFINITE_SCORE;
                const int score = root_search(alpha, beta, search_depth);
                std::stable_sort(root_moves + pv_idx_, root_moves + root_count,
                                 [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
                if (stopped()) break;
                if (score <= alpha) {
                    beta = (alpha + beta) / 2;
                    alpha = std::max(score - delta, -INFINITE_SCORE);
                } else if (score >= beta) {
                    beta = std::min(score + delta, INFINITE_SCORE);
                } else {
                    break;
                }
                delta += delta / 2;
            }
            std::stable_sort(root_moves, root_moves + pv_idx_ + 1,
                             [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
        }
        if (stopped()) break;
        completed_depth = search_depth;
        if (!main()) continue;

        const int64_t elapsed = NowMs() - control_->signals->start_time.load(std::memory_order_relaxed);
        report(depth, elapsed);
        const RootMove& best = root_moves[0];
        table_->store(TableKey(board_), 0, best.move, best.score, BOUND_EXACT, depth);
        const int mate = c.limits->mate;
        if (mate > 0 && best.score >= MATE - 2 * mate) break;
        if (c.limits->soft_nodes && total_nodes() >= c.limits->soft_nodes) break;
        // "go movetime" asks for that time exactly: only the hard limit ends it.
        if (!c.timed || c.fixed_time || c.signals->ponder.load()) continue;

        // Time: the soft budget stretches while the best move keeps changing or the score falls,
        // and shrinks while one move stays best.
        changes *= 0.5;
        if (best.move != last_best) {
            if (last_best) changes += 1.0;
            stable = 0;
        } else {
            ++stable;
        }
        double factor = 1.0 + changes;
        if (last_score != -INFINITE_SCORE && best.score < last_score - 20)
            factor *= 1.0 + std::min(last_score - best.score, 120) / 150.0;
        if (stable >= 6) factor *= 0.75;
        if (IsMateScore(best.score) && depth >= 2 * std::abs(MateMoves(best.score)) + 4) factor *= 0.3;
        if (root_count == 1) factor = 0.05;
        factor = std::clamp(factor, 0.05, 2.5);
        last_best = best.move;
        last_score = best.score;
        // An iteration takes longer than all before it together: do not start one that cannot finish.
        if (elapsed >= static_cast<int64_t>(c.budget.soft * factor * 0.7) || elapsed >= c.budget.hard / 2) break;
    }
    if (!main()) return;
    // A search stopped inside an iteration may have changed its mind since the last line: the
    // answer and the last line agree.
    const RootMove& best = root_moves[0];
    if (completed_depth > 0 && (best.move != reported_[0] || (best.pv_len > 1 ? best.pv[1] : 0) != reported_[1]))
        report(completed_depth, NowMs() - control_->signals->start_time.load(std::memory_order_relaxed));
    c.stop = true;
}
