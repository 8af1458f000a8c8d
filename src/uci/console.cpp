#include "uci/console.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/bench.h"
#include "board/attack_tables.h"
#include "util/clock.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "uci/report.h"
#include "search/search.h"
#include "classic/sungnext.h"
#include "search/thread_pool.h"
#include "tools/board_text.h"
#include "tools/diagnostics.h"
#include "classic/think.h"
#include "classic/trans.h"

UciConsole_t uci_console;
Thinker local_host;

namespace {
// Room for the deepest line the search allows (about a thousand plies of full and quiescence
// nodes); only the pages the search touches are ever committed.
constexpr size_t kSearchStack = 256u << 20;
constexpr size_t kMinSearchStack = 32u << 20;
constexpr size_t kMaxGoLine = 4096;
// Longest line kept; a game of a thousand moves fits many times over.
constexpr size_t kMaxLine = 1u << 20;

bool parse_int(const std::string& word, long long& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (*end != 0 || end == word.c_str()) return false;
    if (errno == ERANGE) v = v < 0 ? LLONG_MIN : LLONG_MAX;
    out = v;
    return true;
}

unsigned int FirstLegalMove(charboard_typ& pos) {
    unsigned int moves[MAX_MOVES];
    return LegalMoves(pos, moves) > 0 ? moves[0] : 0;
}

int clamp_int(long long v, long long lo, long long hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }
}  // namespace

void InitAll() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitAttack();
        InitBitBoard();
        InitMove();
        InitMoveData();
        ZevoInit();
    });
}

void UciConsole_t::InitUci() {
    name = "ZemChess";
    author = "Idris Mallo";
    version = "2.6";
}

void UciConsole_t::SendString(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fputs(buffer, stdout);
}

bool UciConsole_t::IsUciMoveStr(const std::string& s) {
    if (s.size() != 4 && s.size() != 5) return false;
    if (s[0] < 'a' || s[0] > 'h' || s[2] < 'a' || s[2] > 'h') return false;
    if (s[1] < '1' || s[1] > '8' || s[3] < '1' || s[3] > '8') return false;
    if (s.size() == 5 && s[4] != 'q' && s[4] != 'r' && s[4] != 'b' && s[4] != 'n') return false;
    return true;
}

// One input line; a command never reads words of the next one. CR LF ends a line like LF.
bool UciConsole_t::read_line() {
    line_.clear();
    pos_ = 0;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line_.size() < kMaxLine) line_.push_back(static_cast<char>(c));
    }
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return any;
}

// One run of non-blank characters of the current line; the part beyond the limit is dropped.
bool UciConsole_t::next_token(std::string& token, size_t limit) {
    token.clear();
    while (pos_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[pos_]))) ++pos_;
    if (pos_ >= line_.size()) return false;
    while (pos_ < line_.size() && !std::isspace(static_cast<unsigned char>(line_[pos_]))) {
        if (token.size() < limit) token.push_back(line_[pos_]);
        ++pos_;
    }
    return true;
}

// The rest of the line from just behind the last token, the blank after it included.
std::string UciConsole_t::rest_of_line() {
    std::string text = line_.substr(pos_, kMaxGoLine);
    pos_ = line_.size();
    return text;
}

void UciConsole_t::do_setoption() {
    std::string word, option, value;
    if (!next_token(word) || word != "name") return;
    // The name runs up to "value" or the line's end, so names may hold blanks.
    while (next_token(word) && word != "value") option += (option.empty() ? "" : " ") + word;
    if (!options.is_option_exist(option)) return;
    if (option == "Clear Hash") {
        pending_clear_ = true;
        apply_table_options();
        return;
    }
    if (word != "value") return;
    if (option == "BookFile") {
        // A path may hold blanks: the value is the rest of the line.
        value = rest_of_line();
        const size_t first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? "" : value.substr(first);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        options.set_option(option, value);
        return;
    }
    if (!next_token(value)) return;
    const std::string before = options.get_value(option);
    options.set_option(option, value);
    if (option == "Hash" && options.get_value(option) != before) {
        pending_hash_mb_ = std::atoi(options.get_value(option).c_str());
        apply_table_options();
    }
    if (option == "Threads") apply_table_options();
}

void UciConsole_t::apply_table_options() {
    if (search_param.status.load() == 1) return;
    join_search_thread();
    if (pending_hash_mb_ > 0) {
        ZevoAllocTrans(pending_hash_mb_);
        char text[96];
        std::snprintf(text, sizeof text, "info string hash table %d MB\n",
                      static_cast<int>(static_cast<long long>(tt_size) * static_cast<long long>(sizeof(ZevoTransEntry)) >> 20));
        SendString("%s", text);
        pending_hash_mb_ = 0;
        pending_clear_ = false;
    }
    if (pending_clear_) {
        ZevoClearTrans();
        pending_clear_ = false;
    }
    // Helper threads are made or ended here, between searches, never per "go".
    search_pool.resize(std::atoi(options.get_value("Threads").c_str()));
}

void UciConsole_t::RunBench() {
    const BenchResult r = ::RunBench();
    std::printf("%llu nodes %llu nps\n", static_cast<unsigned long long>(r.nodes), static_cast<unsigned long long>(r.nps));
}

void UciConsole_t::do_bench() {
    if (search_param.status.load() == 1) {
        std::fputs("Error: search thread is still working!\n", stderr);
        return;
    }
    join_search_thread();
    RunBench();
    // The bench leaves its own positions in the table; the next search starts clean.
    ZevoClearTrans();
    ClearSearchHistory();
}

void UciConsole_t::do_ucinewgame() {
    // The next search starts as in a fresh engine: empty table, no history or killers.
    pending_clear_ = true;
    if (search_param.status.load() == 1) return;
    apply_table_options();
    ZevoClearHist();
    ClearSearchHistory();
}

void UciConsole_t::do_position() {
    parse_state = 1;
    std::string word;
    if (!next_token(word)) return;
    if (word == "startpos") {
        working_->init_pos();
        return;
    }
    if (word == "fen") {
        std::string fen, field;
        for (int i = 0; i < 6; ++i) {
            if (!next_token(field, i == 0 ? 255 : 15)) break;
            if (i) fen += ' ';
            fen += field;
        }
        static charboard_typ candidate;  // large record: kept off the stack
        candidate.pos_fromfen(fen);
        if (!PositionIsPlayable(candidate)) {
            std::fputs("Error: invalid position\n", stderr);
            parse_state = 0;  // the moves that follow belong to the refused position
            return;
        }
        working_->copy_from(candidate);
        if (search_param.status.load() == 1) std::fputs("Error: search thread is still working!\n", stderr);
        if (classic()) ShowOthBoard(*working_);
        return;
    }
    if (word == "moves") parse_state = 2;
}

void UciConsole_t::join_search_thread() {
    if (!search_thread_started) return;
    pthread_join(search_thread, nullptr);
    search_thread_started = false;
}

void UciConsole_t::do_go() {
    const std::string text = rest_of_line();
    const bool classic_mode = classic();
    if (classic_mode) {
        std::printf("go_sub:%s\n", text.c_str());
        std::fflush(stdout);
    }

    int time[2] = {0, 0}, inc[2] = {0, 0}, movestogo = 40, depth = 0, movetime = 0, mate = 0;
    bool clock_given[2] = {false, false}, movestogo_given = false;
    unsigned long long node_limit = 0;
    bool infinite = false, ponder = false;
    std::vector<std::string> search_words;
    std::istringstream words(text);
    std::string w;
    bool in_searchmoves = false;
    while (words >> w) {
        // "searchmoves" takes the move words that follow it, up to the next keyword.
        if (in_searchmoves && IsUciMoveStr(w)) {
            if (search_words.size() < 256) search_words.push_back(w);
            continue;
        }
        in_searchmoves = false;
        if (w == "searchmoves") {
            in_searchmoves = !classic_mode;
            continue;
        }
        if (w == "infinite") {
            infinite = true;
            continue;
        }
        if (w == "ponder") {
            ponder = true;
            continue;
        }
        int* target = nullptr;
        if (w == "wtime") target = &time[0];
        else if (w == "btime") target = &time[1];
        else if (w == "winc") target = &inc[0];
        else if (w == "binc") target = &inc[1];
        else if (w == "movestogo") target = &movestogo;
        else if (w == "depth") target = &depth;
        else if (w == "movetime") target = &movetime;
        else if (w == "mate" && !classic_mode) target = &mate;
        if (w == "wtime") clock_given[0] = true;
        if (w == "btime") clock_given[1] = true;
        if (w == "movestogo") movestogo_given = true;
        const bool nodes_word = w == "nodes";
        if (!target && !nodes_word) continue;
        std::string number;
        long long v = 0;
        if (!(words >> number) || !parse_int(number, v)) break;
        if (nodes_word) node_limit = v > 0 ? static_cast<unsigned long long>(v) : 0;
        else *target = clamp_int(v, INT_MIN, INT_MAX);
    }
    // A clock the GUI already overdrew counts as empty, and the depth stays within the search's reach.
    for (int c = 0; c < 2; ++c) {
        if (time[c] < 0) time[c] = 0;
        if (inc[c] < 0) inc[c] = 0;
    }
    if (movestogo < 0) movestogo = 40;
    if (depth < 0) depth = 0;
    if (depth > 255) depth = 255;
    if (movetime < 0) movetime = 0;
    if (mate < 0) mate = 0;
    if (movestogo <= 0) movestogo_given = false;

    if (search_param.status.load() == 1) {
        std::fputs("Error: search thread is still working!\n", stderr);
        std::fputs("You should stop it firstly!\n", stderr);
        return;
    }
    apply_table_options();
    join_search_thread();
    {
        std::lock_guard<std::mutex> guard(search_param.lock);
        search_param.classic = classic_mode;
        search_param.clock_given[0] = clock_given[0];
        search_param.clock_given[1] = clock_given[1];
        search_param.movestogo_given = movestogo_given;
        search_param.mate = mate;
        search_param.move_overhead = std::atoi(options.get_value("Move Overhead").c_str());
        search_param.multipv = std::atoi(options.get_value("MultiPV").c_str());
        search_param.book_file = options.get_value("BookFile");
        if (search_param.book_file == "<empty>") search_param.book_file.clear();
        search_param.searchmove_count = 0;
        for (const std::string& text_move : search_words) {
            const unsigned m = MoveFromUCImv(text_move, *working_);
            if (m != NULL_MOVE) search_param.searchmoves[search_param.searchmove_count++] = m;
        }
        search_param.depth = depth;
        search_param.time[0] = time[0];
        search_param.time[1] = time[1];
        search_param.inc[0] = inc[0];
        search_param.inc[1] = inc[1];
        search_param.movestogo = movestogo;
        search_param.infinite = infinite;
        search_param.ponder = ponder;
        search_param.movetime = movetime;
        search_param.node_limit = node_limit;
        search_param.own_book = options.get_value("OwnBook") != "false";
        search_param.stopped = false;
        search_param.board.copy_from(*working_);
        search_param.status = 1;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = EAGAIN;
    for (size_t stack = kSearchStack; stack >= kMinSearchStack && rc != 0; stack /= 2) {
        pthread_attr_setstacksize(&attr, stack);
        rc = pthread_create(&search_thread, &attr, uci_search_thread, &search_param);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fputs("Error: cannot start the search thread\n", stderr);
        search_param.status = 2;
        return;
    }
    search_thread_started = true;
}

void UciConsole_t::do_stop() {
    std::lock_guard<std::mutex> guard(search_param.lock);
    if (search_param.status.load() == 1) search_param.status = 2;
    search_param.stopped = true;
    abort_search = 1;
}

void UciConsole_t::do_ponderhit() {
    std::lock_guard<std::mutex> guard(search_param.lock);
    if (search_param.status.load() != 1 || !search_param.ponder.load()) return;
    // The budget counts from now; the time test sees the new start before pondering ends.
    start_time = get_time();
    search_param.ponder = false;
}

void UciConsole_t::do_quit() {
    exit_flag = true;
    {
        std::lock_guard<std::mutex> guard(search_param.lock);
        search_param.stopped = true;
        abort_search = 1;
    }
    SendString("info string zemchess says: byebye~\n");
    join_search_thread();
    search_pool.shutdown();
    std::fflush(stdout);
}

void UciConsole_t::UciLoop() {
    options.define_option("option name Ponder type check default false");
    options.define_option("option name OwnBook type check default true");
    options.define_option("option name Hash type spin default 16 min 1 max 65536");
    options.define_option("option name Clear Hash type button");
    options.define_option("option name Move Overhead type spin default 30 min 0 max 5000");
    options.define_option("option name BookFile type string default twic_book.bin2");
    options.define_option("option name Classic type check default false");
    options.define_option("option name Threads type spin default 1 min 1 max 256");
    options.define_option("option name MultiPV type spin default 1 min 1 max 256");
    exit_flag = false;
    search_param.status = 0;
    static charboard_typ working;  // large record: kept off the stack
    working.init_pos();
    working_ = &working;
    parse_state = 0;

    // Every command but "position" ends a move list; any other word may belong to one.
    std::string token;
    while (read_line()) {
      parse_state = 0;
      while (next_token(token)) {
        if (token == "position") {
            do_position();
        } else if (token == "quit") {
            parse_state = 0;
            do_quit();
            return;
        } else if (run_command(token)) {
            parse_state = 0;
        } else if (parse_state == 1) {
            if (token == "moves") parse_state = 2;
        } else if (parse_state == 2 && IsUciMoveStr(token)) {
            if (DoLegalUciMove(*working_, token))
                working_->trim_history();
            else
                std::fprintf(stderr, "Error: illegal move %s\n", token.c_str());
        }
      }
    }
    // End of input ends the program as "quit" does.
    do_quit();
}

bool UciConsole_t::run_command(const std::string& token) {
    if (token == "uci") {
        SendString("id name %s %s\n", name.c_str(), version.c_str());
        SendString("id author %s\n", author.c_str());
        options.print_all_option();
        SendString("uciok\n");
    } else if (token == "isready") {
        SendString("readyok\n");
    } else if (token == "ucinewgame") {
        do_ucinewgame();
    } else if (token == "bench") {
        do_bench();
    } else if (token == "setoption") {
        do_setoption();
    } else if (token == "go") {
        do_go();
    } else if (token == "readpgn" || token == "benchmark" || token == "sampling" || token == "epdsampling") {
        // Recognised, with nothing to do.
    } else if (token == "evtest") {
        std::string file;
        if (next_token(file)) EvalTest(file.c_str());
    } else if (token == "showboard") {
        ShowBoardCommand(*working_);
    } else if (token == "seetest") {
        std::fputs("FEN file name:", stdout);
        std::string file;
        if (next_token(file)) SeeTest(file);
    } else if (token == "gentest") {
        GenNumTest();
    } else if (token == "domovetest") {
        DomoveTest();
    } else if (token == "perft") {
        std::string word;
        long long depth = 0;
        // A missing, negative or non-numeric depth runs nothing.
        if (next_token(word) && parse_int(word, depth) && depth >= 0 && depth <= 64)
            PerformanceTest(working_->fen().c_str(), static_cast<int>(depth));
    } else if (token == "listcapmoves") {
        ListCaptureMoves(*working_);
    } else if (token == "listallmoves") {
        ListAllMoves(*working_);
    } else if (token == "moveunittest") {
        MoveUnitTest();
    } else if (token == "stop") {
        do_stop();
    } else if (token == "ponderhit") {
        do_ponderhit();
    } else {
        return false;
    }
    return true;
}

void* uci_search_thread(void* arg) {
    auto* param = static_cast<SearchParameter_t*>(arg);
    if (uci_console.exit_flag) return nullptr;
    {
        std::lock_guard<std::mutex> guard(param->lock);
        param->status = 1;
    }
    local_host.StartThinking(param);
    {
        std::lock_guard<std::mutex> guard(param->lock);
        param->status = 2;
    }
    if (!uci_console.exit_flag && param->classic) std::fputs("Uci search thread end.\n", stdout);
    return nullptr;
}

void Thinker::StartThinking(SearchParameter_t* param) {
    if (!param) {
        std::fputs("Error: input search_param is NULL!\n", stderr);
        return;
    }
    current_param = param;
    ZevoThinking(*param);
}

void Thinker::ZevoThinking(SearchParameter_t& param) {
    unsigned int best[512];
    best[0] = 0;  // a root without moves answers "0000"
    unsigned ponder = 0;
    bool hold = false;
    if (param.classic) {
        ZevoThinkCombined(param.board, best, param);
    } else {
        const SearchOutcome out = DefaultSearch(param);
        best[0] = out.best;
        ponder = out.ponder;
        hold = out.hold;
    }
    // A search stopped before its first root move finished still answers with a legal move.
    if (!best[0]) best[0] = FirstLegalMove(param.board);
    // An analysis or ponder search never answers unasked: hold the reply for "stop" or "ponderhit".
    while ((param.infinite || param.ponder.load() || hold) && !param.stopped.load() && !uci_console.exit_flag)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (uci_console.exit_flag) return;
    // Idle before the reply goes out: a GUI answers "bestmove" with its next "go" at once, and
    // that "go" must wait for this thread rather than be refused.
    {
        std::lock_guard<std::mutex> guard(param.lock);
        param.status = 2;
    }
    if (!param.classic) {
        ReportBestmove(best[0], ponder);
        return;
    }
    char text[8] = "0000";
    if (best[0]) UciMoveText(best[0], text);
    std::printf("bestmove %s\n", text);
    std::fflush(stdout);
}
