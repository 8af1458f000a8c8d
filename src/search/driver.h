// The default mode's search of one "go": root moves, time budget, the threads, and the answer.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/worker.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "search/transposition_table.h"

class TableStorage;

struct SearchOutcome {
    unsigned best = 0;
    unsigned ponder = 0;
    int score = 0;  // of the best move, from the side to move's view
    // The best lines' first moves and scores, best first, when several were searched.
    static constexpr int kMaxLines = 8;
    int lines = 0;
    unsigned line_moves[kMaxLines] = {};
    int line_scores[kMaxLines] = {};
    // "go mate" found no mate: the answer waits for "stop" like an infinite search.
    bool hold = false;
};

// The time manager's input for the side to move at root: its clock and the game's move number.
TimeInput ClockInput(const SearchLimits& limits, const Position& root);

class SearchDriver {
public:
    SearchDriver(TableStorage& storage, ThreadPool& pool);
    SearchDriver(const SearchDriver&) = delete;
    SearchDriver& operator=(const SearchDriver&) = delete;

    // Searches root within the limits on every thread of the pool, reports through reporter
    // (none when null), and returns the move to play and the expected reply (0 when none is known).
    SearchOutcome run(Position& root, const SearchLimits& limits, SearchSignals& signals,
                      SearchReporter* reporter);
    // Fixed-depth search of one position from a cleared table and history on one thread; returns
    // the nodes searched. Reports nothing.
    uint64_t fixed_depth_nodes(const Position& root, int depth);
    // Forgets what the search threads learned ("ucinewgame").
    void clear_history();
    // The network every search thread evaluates with; it must outlive the searches.
    void set_network(const nnue::Network* network) { network_ = network; }

private:
    TableStorage& storage_;
    ThreadPool& pool_;
    TranspositionTable table_;
    const nnue::Network* network_ = nullptr;
    SearchControl control_;
    RootMove moves_[MAX_ROOT_MOVES];
    Position fixed_root_;
    SearchLimits fixed_limits_;
    SearchSignals fixed_signals_;
};
