// The default mode's selective search: iterative deepening with aspiration windows over a
// principal-variation search with reductions and pruning, and its quiescence search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "board/position.h"
#include "eval/nnue/accumulator_stack.h"
#include "eval/pawn_cache.h"
#include "eval/nnue/network.h"
#include "search/limits.h"
#include "search/move_picker.h"
#include "search/report.h"
#include "search/score.h"
#include "search/time_manager.h"
#include "search/transposition_table.h"

inline constexpr int MAX_ROOT_MOVES = 256;

struct RootMove {
    unsigned move = 0;
    int score = -INFINITE_SCORE;
    int prev_score = -INFINITE_SCORE;
    int seldepth = 0;
    int pv_len = 0;
    unsigned pv[MAX_PLY];
};

// What every thread of one search reads: the limits, the shared table, and the stop flag's owner.
struct SearchControl {
    const SearchLimits* limits = nullptr;
    SearchSignals* signals = nullptr;
    TranspositionTable* table = nullptr;
    const nnue::Network* network = nullptr;  // evaluate with it; without, the hand-written terms
    SearchReporter* reporter = nullptr;  // nullptr: no info lines (bench)
    std::function<uint64_t()> total_nodes;  // nodes of every thread of the search
    TimeBudget budget{0, 0};
    bool timed = false;
    bool fixed_time = false;  // "go movetime": no early stop before the budget
    int max_depth = MAX_PLY - 1;
    int multipv = 1;        // lines searched
    int reported_lines = 1;  // of which reported
    uint64_t node_limit = 0;  // checked at every node of the main thread when it searches alone
    std::atomic<bool> stop{false};
};

// One search thread's state: its board, counters, ordering tables and root moves. The table is
// the only thing threads share while they search.
class Worker {
public:
    explicit Worker(int id) : id_(id) {}
    void clear();  // forget history, killers and counter moves
    // Prepares the root from the request's board and root move list.
    void setup(const Position& root, const RootMove* moves, int count, SearchControl* control);
    // Iterative deepening until the control says stop (helpers) or limits are reached (main).
    void iterate();

    std::atomic<uint64_t> nodes{0};
    int completed_depth = 0;
    RootMove root_moves[MAX_ROOT_MOVES];
    int root_count = 0;

private:
    struct Frame {
        int static_eval;
        unsigned move;
        int piece;
        int reduction;
        unsigned excluded;  // the move a singular test leaves out at this ply, or 0
        int doubles;        // double extensions on the line to this ply
    };

    // The moves a node searched without a cut-off, which its history updates punish.
    struct TriedMoves {
        unsigned quiets[64];
        unsigned captures[32];
        int quiet_count = 0;
        int capture_count = 0;
        void add(unsigned m, bool tactical) {
            if (!tactical && quiet_count < 64) quiets[quiet_count++] = m;
            if (tactical && capture_count < 32) captures[capture_count++] = m;
        }
    };

    int search(int alpha, int beta, int depth, int ply, bool cut_node);
    int qsearch(int alpha, int beta, int ply);
    int root_search(int alpha, int beta, int depth);
    bool is_draw() const;
    void update_pv(int ply, unsigned move);
    // A move at ply caused a cut-off: histories, killers and the counter move learn it.
    void update_stats(unsigned best, const TriedMoves& tried, int depth, int ply);
    void update_quiet_history(unsigned m, int bonus, int ply);
    void update_capture_history(unsigned m, int bonus);
    // The continuation row of the move played at ply, or null (no such ply, or a null move).
    ContinuationRow* continuation_row(int ply);
    void count_node();
    bool stopped() const { return control_->stop.load(std::memory_order_relaxed); }
    void check_limits();
    void report(int depth, int64_t elapsed);
    uint64_t total_nodes() const;
    int evaluate();
    int corrected_eval(int raw) const;
    unsigned correction_slot() const;
    void update_correction(int raw, int score, int depth);
    void play(unsigned m);
    void undo();
    void play_null();
    void undo_null();
    bool main() const { return id_ == 0; }

    int id_;
    SearchControl* control_ = nullptr;
    // Copies of the control's table and network, read at every node.
    TranspositionTable* table_ = nullptr;
    const nnue::Network* network_ = nullptr;
    Position board_;
    int root_length_ = 0;
    int seldepth_ = 0;
    int pv_idx_ = 0;
    int root_depth_ = 0;
    unsigned reported_[2] = {0, 0};  // move and reply of the last line printed
    OrderingTables tables_{};
    eval::PawnCache pawn_cache_;
    nnue::AccumulatorStack accumulators_;
    unsigned killers_[MAX_PLY + 2][2]{};
    Frame stack_[MAX_PLY + 4]{};
    unsigned pv_[MAX_PLY + 1][MAX_PLY + 1]{};
    int pv_len_[MAX_PLY + 1]{};
};
