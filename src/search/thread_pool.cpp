/*
 * Keeps helper threads asleep between searches and lets each search the shared root when the
 * search count changes. start_helpers publishes the root, moves, control and a busy count under
 * the mutex, then bumps the count. Each helper sets up its own worker under the lock and searches
 * with it released; the last one to finish wakes wait_helpers.
 */
#include "search/thread_pool.h"

// Worker 0 is the main worker and never gets a thread of its own.
ThreadPool::ThreadPool() { workers_.push_back(std::make_unique<Worker>(0)); }

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::shutdown() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    std::lock_guard<std::mutex> guard(mutex_);
    workers_.resize(1);
    // Cleared so that threads started by a later resize do not return at once.
    quit_ = false;
}

void ThreadPool::resize(int n) {
    if (n < 1) n = 1;
    if (n == size() && static_cast<int>(threads_.size()) == n - 1) return;
    shutdown();
    for (int i = 1; i < n; ++i) workers_.push_back(std::make_unique<Worker>(i));
    // Each helper starts from the search count of now, so a search begun before the thread first
    // runs is still its to join.
    unsigned now;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        now = search_id_;
    }
    for (int i = 1; i < n; ++i) threads_.emplace_back(&ThreadPool::helper_loop, this, i, now);
}

void ThreadPool::helper_loop(int index, unsigned seen) {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        // A helper wakes only when the count differs from the one it last searched, so spurious
        // wakeups go back to waiting.
        wake_.wait(lock, [&] { return quit_ || search_id_ != seen; });
        if (quit_) return;
        seen = search_id_;
        Worker& w = *workers_[static_cast<size_t>(index)];
        w.setup(*root_, moves_, count_, control_);
        lock.unlock();
        w.iterate();
        lock.lock();
        // The last helper to finish wakes wait_helpers.
        if (--busy_ == 0) idle_.notify_all();
    }
}

void ThreadPool::start_helpers(const Position& root, const RootMove* moves, int count, SearchControl* control) {
    if (threads_.empty()) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        root_ = &root;
        moves_ = moves;
        count_ = count;
        control_ = control;
        // Set under the lock before the count changes, so no woken helper can decrement it first.
        busy_ = static_cast<int>(threads_.size());
        ++search_id_;
    }
    wake_.notify_all();
}

void ThreadPool::wait_helpers() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return busy_ == 0; });
}

uint64_t ThreadPool::total_nodes() const {
    uint64_t n = 0;
    for (const auto& w : workers_) n += w->nodes.load(std::memory_order_relaxed);
    return n;
}

void ThreadPool::clear_history() {
    for (auto& w : workers_) w->clear();
}
