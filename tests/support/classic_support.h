// A 2.6 search of its own for tests: a 16 MB table (the size the engine starts with) and its
// output lines collected instead of printed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "classic/classic_search.h"
#include "test_support.h"
#include "util/line_sink.h"
#include "util/table_storage.h"

class CollectedLines : public LineSink {
public:
    void write(std::string_view text) override {
        std::lock_guard<std::mutex> guard(lock_);
        text_.append(text);
    }
    // Everything written since the last call.
    std::string take() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(text_, std::string());
    }

private:
    std::mutex lock_;
    std::string text_;
};

struct ClassicHarness {
    ClassicHarness() {
        EnsureEngineTables();
        storage.resize(16);
        search = std::make_unique<ClassicSearch>(storage, out);
    }
    TableStorage storage;
    CollectedLines out;
    std::unique_ptr<ClassicSearch> search;
};
