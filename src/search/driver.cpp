/*
 * Runs one search request end to end. build_root_moves fills the root list from the legal moves,
 * narrowed by searchmoves and sorted with the table move first. run() then fills the shared
 * SearchControl from the limits (lines, depth, node limit, time budget), sets up the main worker,
 * starts the helpers, iterates on the main worker and waits for the helpers. Only then does it
 * read the root moves back into a SearchOutcome. fixed_depth_nodes repeats that setup on a copy of
 * the position, with a cleared table and history on one thread, and returns the node count.
 */
#include "search/driver.h"

#include <algorithm>

#include "board/make_move.h"
#include "board/move_generation.h"
#include "util/clock.h"
#include "util/table_storage.h"

namespace {
// Root moves in a sensible first order: the table move, then captures by gain, then the rest.
int build_root_moves(Position& b, const SearchLimits& p, const TranspositionTable& table, RootMove* out) {
    unsigned legal[MAX_MOVES];
    const int n = LegalMoves(b, legal);
    int count = 0;
    // Pass 0 keeps only the searchmoves. Pass 1 runs only if that pass kept none, and then takes
    // every legal move.
    for (int pass = 0; pass < 2 && count == 0; ++pass)
        for (int i = 0; i < n && count < MAX_ROOT_MOVES; ++i) {
            // searchmoves restricts the root; when none of them is legal, every move is searched.
            bool wanted = pass == 1 || p.searchmove_count == 0;
            for (int k = 0; k < p.searchmove_count && !wanted; ++k) wanted = p.searchmoves[k] == legal[i];
            if (!wanted) continue;
            out[count] = RootMove{};
            out[count].move = legal[i];
            out[count].pv[0] = legal[i];
            out[count].pv_len = 1;
            ++count;
        }
    TableHit hit;
    const unsigned tt_move = table.probe(TableKey(b), 0, hit) ? hit.move : 0;
    // The table move ranks 1 << 20, tactical moves rank by their gain and quiet moves rank 0;
    // stable_sort keeps generation order among equal ranks.
    auto rank = [&](unsigned m) { return m == tt_move ? 1 << 20 : IsTactical(m) ? TacticalGain(m) : 0; };
    std::stable_sort(out, out + count, [&](const RootMove& a, const RootMove& c) { return rank(a.move) > rank(c.move); });
    return count;
}

// The reply the search expects: the second move of the line, or the table's move after the first.
unsigned ponder_move(Position& b, const RootMove& best, const TranspositionTable& table) {
    if (best.pv_len >= 2) return best.pv[1];
    // Plays the best move to probe the reply position and undoes it before returning; the table
    // move is kept only if it is legal there.
    DoMove(b, best.move);
    unsigned reply = 0;
    TableHit hit;
    if (table.probe(TableKey(b), 1, hit) && hit.move) {
        unsigned legal[MAX_MOVES];
        const int n = LegalMoves(b, legal);
        for (int i = 0; i < n && !reply; ++i)
            if (legal[i] == hit.move) reply = hit.move;
    }
    UndoMove(b);
    return reply;
}
}  // namespace

TimeInput ClockInput(const SearchLimits& limits, const Position& root) {
    const int us = root.turn & 1;
    TimeInput in;
    in.time_left = limits.time[us];
    in.increment = limits.inc[us];
    in.movestogo = limits.movestogo_given ? limits.movestogo : 0;
    in.overhead = limits.move_overhead;
    // fullmove_number starts at 1, so the time manager sees 0 on the first move.
    in.move_number = root.fullmove_number - 1;
    return in;
}

SearchDriver::SearchDriver(TableStorage& storage, ThreadPool& pool) : storage_(storage), pool_(pool), table_(storage) {}

void SearchDriver::clear_history() { pool_.clear_history(); }

SearchOutcome SearchDriver::run(Position& root, const SearchLimits& limits, SearchSignals& signals,
                                SearchReporter* reporter) {
    SearchOutcome out;
    // The clock starts before the root moves are built, so setup time counts against the budget.
    signals.start_time = NowMs();
    table_.new_search();
    const int count = build_root_moves(root, limits, table_, moves_);
    if (count == 0) {
        // With no legal move, the reporter learns whether the side to move is in check, which
        // tells mate from stalemate; a mate search then holds its answer.
        if (reporter) reporter->no_moves(root.in_check(root.turn));
        out.hold = limits.mate > 0;
        return out;
    }

    SearchControl& control = control_;
    control.limits = &limits;
    control.signals = &signals;
    control.table = &table_;
    control.network = network_;
    control.reporter = reporter;
    control.total_nodes = [this] { return pool_.total_nodes(); };
    control.stop = signals.stop.load();
    control.reported_lines = std::clamp(limits.multipv, 1, MAX_ROOT_MOVES);
    // Example: multipv 1 with searched_lines 4 searches four lines and reports one; with
    // searched_lines 0, only the reported lines are searched.
    control.multipv = std::clamp(std::max(limits.multipv, limits.searched_lines), 1, MAX_ROOT_MOVES);
    control.max_depth = limits.depth > 0 ? std::min(limits.depth, MAX_PLY - 1) : MAX_PLY - 1;
    // A node limit applies only with a single thread; with helpers it is dropped.
    control.node_limit = pool_.size() == 1 ? limits.node_limit : 0;
    const int us = root.turn & 1;
    control.timed = false;
    control.fixed_time = false;
    if (limits.movetime > 0) {
        control.timed = true;
        // Example: movetime 1000 with overhead 30 gives 970 ms as both budget values, and the
        // result never goes below 1 ms.
        const int64_t t = std::max<int64_t>(1, static_cast<int64_t>(limits.movetime) - limits.move_overhead);
        control.budget = TimeBudget{t, t};
        control.fixed_time = true;
    } else if (limits.clock_given[us]) {
        control.timed = true;
        control.budget = ComputeBudget(ClockInput(limits, root));
    }

    Worker& w = pool_.main_worker();
    // Order matters: the main worker is set up before the helpers start, and the helpers are
    // joined before its root moves are read.
    w.setup(root, moves_, count, &control);
    pool_.start_helpers(root, moves_, count, &control);
    w.iterate();
    pool_.wait_helpers();

    const RootMove& best = w.root_moves[0];
    out.best = best.move;
    // A search stopped inside an iteration keeps the previous iteration's score.
    out.score = best.score != -INFINITE_SCORE ? best.score : best.prev_score;
    out.ponder = ponder_move(root, best, table_);
    // The number of lines is limited by the lines searched, the number of root moves and the eight
    // slots of SearchOutcome.
    out.lines = std::min({control.multipv, count, SearchOutcome::kMaxLines});
    for (int i = 0; i < out.lines; ++i) {
        const RootMove& rm = w.root_moves[i];
        out.line_moves[i] = rm.move;
        out.line_scores[i] = rm.score != -INFINITE_SCORE ? rm.score : rm.prev_score;
    }
    // Mate in N needs a score within 2N plies of MATE. For go mate 3, any score below MATE - 6
    // makes the answer wait.
    out.hold = limits.mate > 0 && best.score < MATE - 2 * limits.mate;
    return out;
}

uint64_t SearchDriver::fixed_depth_nodes(const Position& root, int depth) {
    // root is const while the search makes and unmakes moves, so the search works on a copy.
    fixed_root_.copy_from(root);
    fixed_limits_ = SearchLimits{};
    fixed_limits_.depth = depth;
    fixed_signals_.stop = false;
    fixed_signals_.ponder = false;
    fixed_signals_.start_time = NowMs();
    // Clearing the table storage and the history makes the node count depend only on the position
    // and the depth.
    storage_.clear();
    clear_history();
    table_.new_search();
    const int count = build_root_moves(fixed_root_, fixed_limits_, table_, moves_);
    if (count == 0) return 0;
    SearchControl& control = control_;
    control.limits = &fixed_limits_;
    control.signals = &fixed_signals_;
    control.table = &table_;
    control.network = network_;
    control.reporter = nullptr;
    control.total_nodes = nullptr;
    control.stop = false;
    control.multipv = 1;
    control.reported_lines = 1;
    control.max_depth = depth;
    control.node_limit = 0;
    control.timed = false;
    control.fixed_time = false;
    // One thread, whatever Threads says: the signature must not depend on scheduling.
    Worker& w = pool_.main_worker();
    w.setup(fixed_root_, moves_, count, &control);
    w.iterate();
    return w.nodes.load();
}
