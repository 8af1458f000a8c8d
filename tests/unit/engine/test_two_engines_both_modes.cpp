// Two engines in one process share nothing: each searches its own position on its own thread and
// gets the node count it gets alone, in either mode.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/engine.h"
#include "tools/bench.h"
#include "test_support.h"

namespace {
// Keeps what one engine says: the default mode's last node count, the 2.6 iteration lines, the answer.
class Recorder : public LineSink, public SearchReporter {
public:
    void write(std::string_view text) override {
        std::lock_guard<std::mutex> guard(lock_);
        // 2.6 ends each iteration with "info depth D nodes N iternodes I".
        unsigned long long n = 0;
        int d = 0;
        if (std::sscanf(std::string(text).c_str(), "info depth %d nodes %llu iternodes", &d, &n) == 2) nodes_ = n;
    }
    void info(const SearchInfo& line) override {
        std::lock_guard<std::mutex> guard(lock_);
        nodes_ = line.nodes;
    }
    void no_moves(bool) override {}
    void bestmove(unsigned best, unsigned) override {
        std::lock_guard<std::mutex> guard(lock_);
        best_ = best;
        done_ = true;
        answered_.notify_all();
    }
    // Waits for the answer; false when none comes in time.
    bool wait(int ms) {
        std::unique_lock<std::mutex> lock(lock_);
        return answered_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
    }
    unsigned long long nodes() {
        std::lock_guard<std::mutex> guard(lock_);
        return nodes_;
    }
    unsigned best() {
        std::lock_guard<std::mutex> guard(lock_);
        return best_;
    }

private:
    std::mutex lock_;
    std::condition_variable answered_;
    unsigned long long nodes_ = 0;
    unsigned best_ = 0;
    bool done_ = false;
};

struct Session {
    Session(bool classic, const std::string& fen) {
        engine = std::make_unique<Engine>(out, out);
        engine->set_option("OwnBook", "false");
        engine->set_option("Classic", classic ? "true" : "false");
        engine->position().set_fen(fen);
    }
    Recorder out;
    std::unique_ptr<Engine> engine;
};

const char* const kFirst = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";
const char* const kSecond = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

GoRequest Depth(int depth) {
    GoRequest go;
    go.depth = depth;
    go.depth_given = true;
    return go;
}

TEST(TwoEnginesTest, EachSearchesAsIfAlone) {
    EnsureEngineTables();
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "Classic" : "default");
        const int depth = classic ? 5 : 9;
        unsigned long long alone[2];
        unsigned best_alone[2];
        const char* fens[2] = {kFirst, kSecond};
        for (int i = 0; i < 2; ++i) {
            Session s(classic, fens[i]);
            ASSERT_EQ(GoResult::Started, s.engine->go(Depth(depth)));
            ASSERT_TRUE(s.out.wait(60000));
            alone[i] = s.out.nodes();
            best_alone[i] = s.out.best();
            ASSERT_GT(alone[i], 1000u);
        }
        Session a(classic, kFirst), b(classic, kSecond);
        ASSERT_EQ(GoResult::Started, a.engine->go(Depth(depth)));
        ASSERT_EQ(GoResult::Started, b.engine->go(Depth(depth)));
        ASSERT_TRUE(a.out.wait(60000));
        ASSERT_TRUE(b.out.wait(60000));
        EXPECT_EQ(alone[0], a.out.nodes());
        EXPECT_EQ(alone[1], b.out.nodes());
        EXPECT_EQ(best_alone[0], a.out.best());
        EXPECT_EQ(best_alone[1], b.out.best());
    }
}

// Bench works on a position of its own per call: two engines benching at once on two threads
// each get the signature of a bench alone.
TEST(TwoEnginesTest, BenchesAtOnceEachGetTheirOwnCount) {
    EnsureEngineTables();
    constexpr int kDepth = 5;
    Recorder quiet;
    Engine alone(quiet, quiet);
    const uint64_t expected = RunBench(alone, kDepth).nodes;
    ASSERT_GT(expected, 10000u);
    Recorder out[2];
    Engine first(out[0], out[0]), second(out[1], out[1]);
    uint64_t nodes[2] = {};
    std::thread other([&] { nodes[1] = RunBench(second, kDepth).nodes; });
    nodes[0] = RunBench(first, kDepth).nodes;
    other.join();
    EXPECT_EQ(nodes[0], expected);
    EXPECT_EQ(nodes[1], expected);
}
}  // namespace
