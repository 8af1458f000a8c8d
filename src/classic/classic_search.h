// Version 2.6's search with all of its state: the node count, the stop flag and clock, the
// iteration's depth, the history and killer tables, the pawn cache and its view of the table.
// One object per engine; the engine runs it on its search thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "board/position.h"
#include "eval/pawn_cache.h"
#include "util/line_sink.h"
#include "util/table_storage.h"

struct MOVES;
struct SearchParameter_t;
struct ZevoTransEntry;

inline constexpr int KILLER_PLIES = 256;

// Time budget in milliseconds for the side to move from the request's clock fields.
int ZevoMoveTime(const SearchParameter_t& param, int side);

class ClassicSearch {
public:
    // The book: true, with the move, when it has one for the position.
    using BookProbe = std::function<bool(Position&, unsigned&)>;

    ClassicSearch(TableStorage& table, LineSink& out) : table_(table), out_(out) {}
    ClassicSearch(const ClassicSearch&) = delete;
    ClassicSearch& operator=(const ClassicSearch&) = delete;

    // The search driver: book probe, time budget, timer thread and iterative deepening; the best
    // line ends up in best (entry 0 is the move to play).
    void ZevoThinkCombined(Position& board, unsigned int* best, SearchParameter_t& param,
                           const BookProbe& book);

    int ZevoSearch(Position& board, int ply, int alpha, int beta, int depth, unsigned int* pv,
                   SearchParameter_t& param);
    int ZevoQuiesce(Position& board, int ply, int alpha, int beta, unsigned int* pv, SearchParameter_t& param);
    // Prints the root's "info" line for the line in pv.
    void ZevoDisplayPvVariant(Position& board, int score, unsigned int* pv);

    // Made right after each node is counted: the node limit, then the clock (see search.cpp).
    void ZevoCheckMsg(SearchParameter_t& param);
    // Reads the clock and raises the stop flag once the budget is spent.
    void ZevoCheckClock();
    // Timer thread: an "info nps" line once a second until the stop flag is set.
    void ZevoNodeCountRun();

    // Move ordering knowledge.
    void ZevoInitMoves(Position& board, MOVES& mv, unsigned int hash_move, int ply);
    void ZevoIncreaseHist(unsigned int move, int depth, int ply);
    void ZevoClearHist();

    // The table, viewed as 2.6 entries.
    void ZevoClearTrans();
    void ZevoIncreaseAge();
    int ZevoTransRetrieve(Position& board, unsigned int* move, int* score, int alpha, int beta, int depth,
                          int ply);
    void ZevoTransStore(Position& board, unsigned int move, int score, int bound, int depth, int ply);

    // Nodes visited by the current search; only the search thread writes it.
    std::atomic<uint64_t> nodes{0};
    // Stop flag: set by the time test, by "stop" and by the driver; polled at every node.
    std::atomic<int> abort_search{0};
    // Depth of the iteration under way.
    std::atomic<int> root_depth{0};
    // NowMs() at the start of the search, in milliseconds.
    std::atomic<int64_t> start_time{0};
    // Time budget of this move in milliseconds; negative switches the time test off.
    std::atomic<int> move_time{0};

    int history[13][64]{};
    unsigned int killer[KILLER_PLIES][2]{};
    int tt_date = 0;

private:
    ZevoTransEntry* table_entries() const;
    bool stopped() const { return abort_search.load(std::memory_order_relaxed) != 0; }
    void count_node(SearchParameter_t& param) {
        // Only this thread writes the counter, so a plain load and store suffice.
        nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        ZevoCheckMsg(param);
    }

    TableStorage& table_;
    LineSink& out_;
    eval::PawnCache pawn_cache_;
};
