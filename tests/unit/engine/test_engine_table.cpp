// The engine's table: a resize that cannot get even 1 MB ends the process with one line.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/engine.h"

namespace {
class Silent : public LineSink, public SearchReporter {
public:
    void write(std::string_view) override {}
    void info(const SearchInfo&) override {}
    void no_moves(bool) override {}
    void bestmove(unsigned, unsigned) override {}
};

TEST(EngineTableTest, AllocationFailureEndsTheProcessWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Silent out;
            Engine engine(out, out);
            engine.table_storage().set_limit(512u << 10);
            engine.set_option("Hash", "32");
        },
        testing::ExitedWithCode(1), "Error: cannot allocate hash table");
}
}  // namespace
