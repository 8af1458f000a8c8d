// Shared by the search benchmarks: the position set and a guard that silences standard output.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "tools/bench.h"

namespace zembench {
// The engine's own bench positions.
inline constexpr const auto& kPositions = kBenchPositions;

// Sends standard output to /dev/null for the lifetime of the object.
class QuietStdout {
public:
    QuietStdout() {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = dup(1);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            close(null_fd);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }

private:
    int saved_;
};

}  // namespace zembench
