// The UCI console: reads command lines, hands them to the engine, and prints every line the
// engine and its searches send back.
#pragma once

#include <string>
#include <string_view>

#include "board/position.h"
#include "engine/engine.h"
#include "search/report.h"
#include "util/line_sink.h"

// Standard output, one whole line per write.
class StdoutLines : public LineSink, public SearchReporter {
public:
    void write(std::string_view text) override;
    void info(const SearchInfo& line) override;
    void no_moves(bool checkmated) override;
    void bestmove(unsigned best, unsigned ponder) override;
};

class UciConsole {
public:
    explicit UciConsole(Engine& engine) : engine_(engine) {}

    // Reads commands until "quit" or the end of input.
    void Loop();
    // Runs one line of commands, as if it had been read; false once it held "quit".
    bool RunLine(const std::string& line);
    static bool IsUciMoveStr(const std::string& s);

private:
    // Runs a command other than "position" and "quit"; false when the word names none.
    bool run_command(const std::string& token);
    void do_position();
    void do_go();
    void do_setoption();
    void do_bench();
    void do_quit();
    void do_datagen();
    void do_genfens();
    bool read_line();
    bool next_token(std::string& token, size_t limit = 255);
    std::string rest_of_line();

    Engine& engine_;
    std::string line_;
    size_t pos_ = 0;
    int parse_state_ = 0;
    Position candidate_;
};
