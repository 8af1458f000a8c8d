// Runs the real engine binary behind pipes, for tests that talk UCI to it with time limits.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

class EngineProcess {
public:
    // Starts the engine in the given working directory (the current one when empty).
    explicit EngineProcess(const std::string& workdir = "") {
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        if (pipe(in) || pipe(out) || pipe(err)) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(in[1]);
            close(out[0]);
            close(err[0]);
            if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
            execl(ZEM_BINARY, ZEM_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        to_ = in[1];
        from_ = out[0];
        err_ = err[0];
        fcntl(from_, F_SETFL, O_NONBLOCK);
        fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~EngineProcess() {
        if (to_ >= 0) close(to_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) close(from_);
        if (err_ >= 0) close(err_);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The three banner lines the engine prints before reading any command.
    bool read_banner(int timeout_ms = 5000) {
        std::string line;
        for (int i = 0; i < 3; ++i)
            if (!started() || !read_line(line, timeout_ms)) return false;
        return true;
    }

    // The banner, then the version 2.6 behaviour, for tests of what Classic keeps exactly.
    bool read_banner_classic() {
        if (!read_banner()) return false;
        send("setoption name Classic value true");
        return true;
    }

    void send(const std::string& text) {
        std::string line = text + "\n";
        if (to_ >= 0 && write(to_, line.data(), line.size()) < 0) {}
    }
    // Closes the engine's standard input (end of input).
    void close_input() {
        if (to_ >= 0) close(to_);
        to_ = -1;
    }

    // Next whole line of standard output, or false when none came within the time limit.
    bool read_line(std::string& line, int timeout_ms) { return next_line(from_, out_buf_, line, timeout_ms); }
    bool read_err_line(std::string& line, int timeout_ms) { return next_line(err_, err_buf_, line, timeout_ms); }

    // Reads lines until one starts with prefix; every line read is appended to seen.
    bool wait_for(const std::string& prefix, int timeout_ms, std::vector<std::string>* seen = nullptr,
                  std::string* found = nullptr) {
        auto deadline = now() + timeout_ms;
        std::string line;
        while (true) {
            long long left = deadline - now();
            if (left <= 0 || !read_line(line, static_cast<int>(left))) return false;
            if (seen) seen->push_back(line);
            if (line.compare(0, prefix.size(), prefix) == 0) {
                if (found) *found = line;
                return true;
            }
        }
    }
    // The "fen:" line that showboard prints for the working position.
    std::string board_fen() {
        send("showboard");
        std::string found;
        if (!wait_for("fen: ", 3000, nullptr, &found)) return "";
        lines_for(100);
        return found.substr(5);
    }

    // Every output line that arrives within the time window.
    std::vector<std::string> lines_for(int ms) { return collect(from_, out_buf_, ms); }
    std::vector<std::string> err_lines_for(int ms) { return collect(err_, err_buf_, ms); }

    // Exit status after the process ended within the time limit, or -1.
    int wait_exit(int timeout_ms) {
        auto deadline = now() + timeout_ms;
        while (now() < deadline) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(2000);
        }
        return -1;
    }

    static long long now() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    // Sends "quit" and returns the exit status (-1 when the engine did not end in time).
    int quit(int timeout_ms = 2000) {
        send("quit");
        return wait_exit(timeout_ms);
    }

private:
    static std::vector<std::string> collect(int fd, std::string& buf, int ms) {
        std::vector<std::string> lines;
        auto deadline = now() + ms;
        std::string line;
        while (now() < deadline && next_line(fd, buf, line, static_cast<int>(deadline - now()))) lines.push_back(line);
        return lines;
    }

    static bool next_line(int fd, std::string& buf, std::string& line, int timeout_ms) {
        auto deadline = now() + timeout_ms;
        while (true) {
            auto nl = buf.find('\n');
            if (nl != std::string::npos) {
                line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                return true;
            }
            long long left = deadline - now();
            if (left <= 0 || fd < 0) return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char chunk[4096];
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                if (n == 0) return false;
                continue;
            }
            buf.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int to_ = -1, from_ = -1, err_ = -1;
    std::string out_buf_, err_buf_;
};
