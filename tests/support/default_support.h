// A default-mode search of its own for tests: a 16 MB table, one thread, nothing printed.
#pragma once

#include <memory>

#include "search/driver.h"
#include "search/thread_pool.h"
#include "test_support.h"
#include "util/table_storage.h"

struct DefaultHarness {
    DefaultHarness() {
        EnsureEngineTables();
        storage.resize(16);
        driver = std::make_unique<SearchDriver>(storage, pool);
    }
    TableStorage storage;
    ThreadPool pool;
    std::unique_ptr<SearchDriver> driver;
    SearchSignals signals;
};
