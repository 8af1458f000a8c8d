// Shared by the search benchmarks: the position set and both searches.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "board/init.h"
#include "classic/classic_search.h"
#include "eval/nnue/embedded.h"
#include "search/driver.h"
#include "search/thread_pool.h"
#include "tools/bench.h"
#include "util/line_sink.h"
#include "util/table_storage.h"

namespace zembench {
// The engine's own bench positions.
inline constexpr const auto& kPositions = kBenchPositions;

// Drops the 2.6 search's text lines.
class NoLines : public LineSink {
public:
    void write(std::string_view) override {}
};

// Both searches over one 16 MB table, the size the engine starts with, on one thread.
struct Searches {
    Searches() {
        InitBoardTables();
        storage.resize(16);
        classic = std::make_unique<ClassicSearch>(storage, lines);
        std::string error;
        nnue::ReadEmbeddedNetwork(*network, error);
        driver = std::make_unique<SearchDriver>(storage, pool);
        driver->set_network(network.get());
    }
    std::unique_ptr<nnue::Network> network = std::make_unique<nnue::Network>();
    TableStorage storage;
    NoLines lines;
    ThreadPool pool;
    std::unique_ptr<ClassicSearch> classic;
    std::unique_ptr<SearchDriver> driver;
};

}  // namespace zembench
