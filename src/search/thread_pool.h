// The default mode's search threads: the main worker, which runs on the console's search thread,
// and helper threads that wait between searches and search the same root when one starts.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "search/worker.h"

class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // n threads in all (at least 1); helpers are created or ended here, never per search.
    void resize(int n);
    int size() const { return static_cast<int>(workers_.size()); }
    Worker& main_worker() { return *workers_[0]; }
    // Starts every helper on the root; returns at once.
    void start_helpers(const Position& root, const RootMove* moves, int count, SearchControl* control);
    // Waits until every helper has left its search (the control's stop flag must be set).
    void wait_helpers();
    uint64_t total_nodes() const;
    void clear_history();
    // Ends the helper threads (at "quit").
    void shutdown();

private:
    void helper_loop(int index, unsigned seen);

    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    // What the helpers read when woken, guarded by mutex_.
    const Position* root_ = nullptr;
    const RootMove* moves_ = nullptr;
    int count_ = 0;
    SearchControl* control_ = nullptr;
    unsigned search_id_ = 0;
    int busy_ = 0;
    bool quit_ = false;
};
