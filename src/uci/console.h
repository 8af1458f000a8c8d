// The UCI console: command loop, search request, and the search thread with its "bestmove" reply.
#pragma once

#include <pthread.h>

#include <atomic>
#include <string>

#include "engine/options.h"
#include "board/position.h"
#include "classic/request.h"

class UciConsole_t {
public:
    std::string name;
    std::string author;
    std::string version;
    pthread_t search_thread{};
    bool search_thread_started = false;
    int parse_state = 0;
    uci_options options;
    SearchParameter_t search_param;
    std::atomic<bool> exit_flag{false};

    void InitUci();
    void UciLoop();
    // "zemchess bench": the fixed-depth search signature, then exit.
    static void RunBench();
    static bool IsUciMoveStr(const std::string& s);
    static void SendString(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
    // Runs a command other than "position" and "quit"; false when the word names none.
    bool run_command(const std::string& token);
    void do_position();
    void do_go();
    void do_stop();
    void do_ponderhit();
    void do_setoption();
    void do_quit();
    void join_search_thread();
    void do_ucinewgame();
    void do_bench();
    // Applies a pending table size or clearing once no search runs.
    void apply_table_options();
    bool classic() const { return options.get_value("Classic") == "true"; }
    bool read_line();
    bool next_token(std::string& token, size_t limit = 255);
    std::string rest_of_line();
    charboard_typ* working_ = nullptr;
    std::string line_;
    size_t pos_ = 0;
    int pending_hash_mb_ = 0;
    bool pending_clear_ = false;
};

extern UciConsole_t uci_console;

void* uci_search_thread(void* arg);

class Thinker {
public:
    SearchParameter_t* current_param = nullptr;
    void StartThinking(SearchParameter_t* param);
    void ZevoThinking(SearchParameter_t& param);
};

extern Thinker local_host;

// Tables of every module, built once before the command loop starts; later calls do nothing.
void InitAll();
