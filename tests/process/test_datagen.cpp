// The data generator through the real binary: a run stopped by a signal keeps every game it
// finished, readable and counted, and the engine goes on as before.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {
long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
}  // namespace

TEST(ProcessDatagenTest, SignalStopsTheRunKeepingEveryFinishedGame) {
    char tmpl[] = "/tmp/zemdatagenXXXXXX";
    const char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    const std::string record = std::string(dir) + "/games.zgr";
    EngineProcess e;
    ASSERT_TRUE(e.read_banner());
    e.send("datagen games 100000 threads 2 nodes 200 hardnodes 2000 seed 9 out " + record);
    // Stop it once a few games are on disk, while both threads are inside games.
    const long long deadline = EngineProcess::now() + 20000;
    while (FileSize(record) < 2000 && EngineProcess::now() < deadline) usleep(5000);
    ASSERT_GE(FileSize(record), 2000) << "no game was written";
    kill(e.pid(), SIGTERM);

    std::string last;
    for (std::string line; e.read_err_line(line, 10000);) {
        last = line;
        if (line.size() >= 8 && line.compare(line.size() - 8, 8, " stopped") == 0) break;
    }
    long long games = 0, positions = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "games %lld positions %lld", &games, &positions), 2) << last;
    EXPECT_GT(games, 0) << last;
    EXPECT_NE(last.find(" stopped"), std::string::npos) << last;

    // The file holds exactly the games reported, whole, and the engine still answers.
    e.send("datagen count " + record);
    std::string count;
    ASSERT_TRUE(e.wait_for("info string datagen", 10000, nullptr, &count));
    EXPECT_EQ(count, "info string datagen count " + record + " games " + std::to_string(games) + " positions " +
                         std::to_string(positions));

    // A record cut inside its last game is counted up to that game, and the damage named.
    const long long size = FileSize(record);
    ASSERT_EQ(truncate(record.c_str(), size - 3), 0);
    e.send("datagen count " + record);
    ASSERT_TRUE(e.wait_for("info string datagen", 10000, nullptr, &count));
    EXPECT_EQ(count.rfind("info string datagen: ", 0), 0u) << count;
    EXPECT_NE(count.find(" after " + std::to_string(games - 1) + " good games"), std::string::npos) << count;

    // Outside a run a signal ends the engine as it always did.
    kill(e.pid(), SIGTERM);
    EXPECT_EQ(e.wait_exit(5000), 128 + SIGTERM);
    std::remove(record.c_str());
    rmdir(dir);
}
