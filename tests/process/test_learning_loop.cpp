// The learning loop as the README gives it, through the real programs: self-play data, its
// conversion, training, and the engine loading the result; and the trainer refusing settings
// it cannot train with before it starts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine_process.h"

namespace {

// A status of -1 means popen failed or the child did not exit normally.
struct CommandResult {
    int status = -1;
    std::string output;  // standard output and error together
};

CommandResult RunCommand(const std::string& command) {
    CommandResult run;
    // Appending 2>&1 sends standard error into the same pipe, so messages from either stream can
    // be searched.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads in 4 KB blocks until fread returns 0, at end of output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    // Only a normal exit yields its exit code; a child killed by a signal reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep a path with spaces as one shell word.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

class LearningLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent runs apart; TearDown removes the directory
        // with all it holds.
        dir = ::testing::TempDir() + "zem_learning_loop_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(LearningLoop, ReadmeStepsRunInOrder) {
    const std::string records = dir + "/games.zgr", text = dir + "/games.txt", net = dir + "/net.nnue";
    // 1. Data: a few short self-play games.
    CommandResult run = RunCommand(std::string(ZEM_BINARY) + " \"datagen games 3 threads 1 nodes 300 hardnodes 600 seed 4 out " +
                         records + "\" quit");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(std::filesystem::exists(records)) << run.output;
    // 3. The positions the filters keep, as text.
    run = RunCommand(std::string(ZEM_BINARY) + " \"datagen convert " + records + " " + text + "\" quit");
    // Conversion is judged by its report line, not by the exit status.
    ASSERT_NE(run.output.find("info string datagen wrote "), std::string::npos) << run.output;
    // 4. Training, held out on the same file: this checks the steps fit, not what is learned.
    run = RunCommand(std::string(ZEM_TRAINER) + " " + Quoted(text) + " --validation " + Quoted(text) +
                     " --epochs 2 --batch 64 --threads 1 --out " + Quoted(net));
    ASSERT_EQ(run.status, 0) << run.output;
    // The trainer reports the path it wrote, and that path must be the one given with --out.
    EXPECT_NE(run.output.find("wrote " + net), std::string::npos) << run.output;
    // 5. Use.
    EngineProcess engine;
    ASSERT_TRUE(engine.read_banner());
    // A successful load replies with one line naming the file.
    engine.send("setoption name EvalFile value " + net);
    std::string line;
    ASSERT_TRUE(engine.read_line(line, 3000));
    EXPECT_EQ(line, "info string EvalFile " + net + " loaded");
    EXPECT_EQ(engine.quit(2000), 0);
}

TEST_F(LearningLoop, TrainerRefusesWhatItCannotTrainWithBeforeTraining) {
    const std::string positions = dir + "/positions.txt", empty = dir + "/empty.txt", net = dir + "/net.nnue";
    {
        // Forty lines of one position, each with three fields split by " | ": the FEN with a
        // falling move number, a number from 100 to 139, and a result alternating 0.5 and 1.0.
        std::FILE* file = std::fopen(positions.c_str(), "w");
        ASSERT_NE(file, nullptr);
        for (int game = 0; game < 40; ++game)
            std::fprintf(file, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 %d | %d | %s\n", 40 - game, 100 + game,
                         game % 2 ? "1.0" : "0.5");
        std::fclose(file);
        // Opening a file for writing and closing it at once leaves an empty file.
        std::fclose(std::fopen(empty.c_str(), "w"));
    }
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {Quoted(positions) + " --validation-fraction 0", "--validation-fraction must be above 0 and below 1"},
        {Quoted(positions) + " --validation-fraction 1", "--validation-fraction must be above 0 and below 1"},
        {Quoted(positions) + " --validation-fraction -0.2", "--validation-fraction must be above 0 and below 1"},
        {Quoted(positions) + " --validation-fraction nan", "bad value 'nan' for --validation-fraction"},
        {Quoted(empty) + " --validation " + Quoted(positions), "no training positions"},
        {Quoted(positions) + " --validation " + Quoted(empty), "no validation positions"},
    };
    // Each bad setting must exit with status 1, print its message, never print "train loss", and
    // never write the net file.
    for (const Case& c : cases) {
        const CommandResult run = RunCommand(std::string(ZEM_TRAINER) + " " + c.arguments + " --epochs 1 --out " + Quoted(net));
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_EQ(run.output.find("train loss"), std::string::npos) << c.arguments << ": trained anyway\n" << run.output;
        EXPECT_FALSE(std::filesystem::exists(net)) << c.arguments;
    }
}

}  // namespace
