// A default-mode search of its own for tests: the built-in network, a 16 MB table, one thread,
// nothing printed.
#pragma once

#include <memory>
#include <string>

#include "eval/nnue/embedded.h"
#include "search/driver.h"
#include "search/thread_pool.h"
#include "test_support.h"
#include "util/table_storage.h"

struct DefaultHarness {
    DefaultHarness() {
        EnsureEngineTables();
        storage.resize(16);
        std::string error;
        nnue::ReadEmbeddedNetwork(*network, error);
        driver = std::make_unique<SearchDriver>(storage, pool);
        driver->set_network(network.get());
    }
    std::unique_ptr<nnue::Network> network = std::make_unique<nnue::Network>();
    TableStorage storage;
    ThreadPool pool;
    std::unique_ptr<SearchDriver> driver;
    SearchSignals signals;
};
