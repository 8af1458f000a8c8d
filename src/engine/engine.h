// The engine: everything one running engine needs, owned in one place. It alone knows that
// there are two searches, the default one and version 2.6's (`Classic`), and runs the one the
// options ask for on its own search thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "board/position.h"
#include "book/book.h"
#include "classic/classic_search.h"
#include "classic/request.h"
#include "engine/options.h"
#include "eval/nnue/network.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/thread_pool.h"
#include "util/line_sink.h"
#include "util/table_storage.h"

// One "go" as the console read it; the engine turns it into the request of the mode in use.
struct GoRequest {
    int time[2] = {0, 0};
    int inc[2] = {0, 0};
    int movestogo = 40;
    bool movestogo_given = false;
    bool clock_given[2] = {false, false};
    int depth = 0;
    int movetime = 0;
    int mate = 0;
    uint64_t node_limit = 0;
    bool infinite = false;
    bool ponder = false;
    // Which limits the line named, so a zero or negative one can be told from none.
    bool depth_given = false;
    bool nodes_given = false;
    bool movetime_given = false;
    bool mate_given = false;
    bool searchmoves_given = false;
    bool inc_given[2] = {false, false};
    int searchmove_count = 0;
    std::string searchmoves[256];
};

enum class GoResult { Started, Busy, NoThread };

// Passes the default search's lines on, adding win/draw/loss chances when asked: the model needs
// the root's material besides the score.
class WdlReporter final : public SearchReporter {
public:
    explicit WdlReporter(SearchReporter& next) : next_(next) {}
    void start(bool show, const Position& root);
    void info(const SearchInfo& line) override;
    void no_moves(bool checkmated) override { next_.no_moves(checkmated); }
    void bestmove(unsigned best, unsigned ponder) override { next_.bestmove(best, ponder); }

private:
    SearchReporter& next_;
    bool show_ = false;
    int material_ = 0;
};

class Engine {
public:
    // Text lines go to out, the default search's findings and every answer to reporter.
    Engine(LineSink& out, SearchReporter& reporter);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    OptionRegistry& options() { return options_; }
    bool classic() const { return options_.get_value("Classic") == "true"; }
    // Positions are read with Chess960 castling: UCI_Chess960 on and Classic off.
    bool chess960() const { return !classic() && options_.get_value("UCI_Chess960") == "true"; }
    // Sets an option the registry knows and applies what it changes: the table size, its
    // clearing, the number of threads. A change that needs the search idle waits for it.
    void set_option(const std::string& name, const std::string& value);

    // The working position, which "position" sets and "go" searches.
    Position& position() { return position_; }
    bool searching() const { return status_.load() == 1; }

    // Starts a search of the working position on the search thread.
    GoResult go(const GoRequest& request);
    void stop();
    void ponderhit();
    // The next search starts as in a fresh engine: empty table, no history or killers.
    void new_game();
    // Stops any search, waits for it and ends the helper threads.
    void quit();

    // The default search's node count to a fixed depth from a cleared table and history, on one
    // thread. The search leaves its entries behind: new_game() clears them.
    uint64_t fixed_depth_nodes(const Position& root, int depth);

    // The network's score of the working position in centipawns, from White's view.
    int network_eval();
    // The network, and whether the default search evaluates with it ("Use NNUE").
    const nnue::Network& network() const { return *network_; }
    bool use_network() const { return options_.get_value("Use NNUE") == "true"; }

    // For tests: the largest table resize may obtain (0 = no limit).
    TableStorage& table_storage() { return storage_; }

private:
    static void* search_thread_main(void* self);
    void run_search();
    void apply_table_options();
    void load_network(const std::string& name);
    void join_search_thread();
    bool book_move(Position& pos, unsigned& move, bool verbose);

    LineSink& out_;
    SearchReporter& reporter_;
    WdlReporter wdl_reporter_;
    OptionRegistry options_;
    Position position_;
    TableStorage storage_;
    ThreadPool pool_;
    std::unique_ptr<SearchDriver> driver_;
    std::unique_ptr<ClassicSearch> classic_;
    std::unique_ptr<nnue::Network> network_;
    std::string pending_network_;
    bool network_pending_ = false;
    PolyglotBook book_;

    // The request of the search under way, and the signals the command thread sends it.
    std::mutex lock_;
    bool running_classic_ = false;
    std::string book_file_;
    bool own_book_ = true;
    SearchParameter_t classic_request_;
    Position root_;
    SearchLimits limits_;
    SearchSignals signals_;
    int temperature_ = 0;  // playing weaker: see strength.h
    std::mt19937_64 rng_{std::random_device{}()};
    // 0 = no search since start-up, 1 = a search thread runs, 2 = the last search ended or was stopped.
    std::atomic<int> status_{0};
    std::atomic<bool> exit_{false};
    pthread_t search_thread_{};
    bool search_thread_started_ = false;
    int pending_hash_mb_ = 0;
    bool pending_clear_ = false;
};
