#include "uci/console.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <sstream>
#include <vector>

#include "board/move_generation.h"
#include "tools/bench.h"
#include "tools/board_text.h"
#include "learning/game_record.h"
#include "tools/datagen.h"
#include "tools/diagnostics.h"
#include "uci/report.h"
#include "uci/version.h"

namespace {
constexpr size_t kMaxGoLine = 4096;
// Longest line kept; a game of a thousand moves fits many times over.
constexpr size_t kMaxLine = 1u << 20;
// More openings than any match needs; a larger count is a typing slip, not hours of output.
constexpr long long kMaxGenfens = 1000000;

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

int clamp_int(long long v, long long lo, long long hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }
}  // namespace

void StdoutLines::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void StdoutLines::info(const SearchInfo& line) {
    ReportInfo(line);
}

void StdoutLines::no_moves(bool checkmated) { ReportNoMoves(checkmated); }

void StdoutLines::bestmove(unsigned best, unsigned ponder) { ReportBestmove(best, ponder); }

bool UciConsole::IsUciMoveStr(const std::string& s) {
    if (s.size() != 4 && s.size() != 5) return false;
    if (s[0] < 'a' || s[0] > 'h' || s[2] < 'a' || s[2] > 'h') return false;
    if (s[1] < '1' || s[1] > '8' || s[3] < '1' || s[3] > '8') return false;
    if (s.size() == 5 && s[4] != 'q' && s[4] != 'r' && s[4] != 'b' && s[4] != 'n') return false;
    return true;
}

// One input line; a command never reads words of the next one. CR LF ends a line like LF.
bool UciConsole::read_line() {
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
bool UciConsole::next_token(std::string& token, size_t limit) {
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
std::string UciConsole::rest_of_line() {
    std::string text = line_.substr(pos_, kMaxGoLine);
    pos_ = line_.size();
    return text;
}

void UciConsole::do_setoption() {
    std::string word, option, value;
    if (!next_token(word) || word != "name") return;
    // The name runs up to "value" or the line's end, so names may hold blanks.
    while (next_token(word) && word != "value") option += (option.empty() ? "" : " ") + word;
    if (!engine_.options().is_option_exist(option)) return;
    if (option == "Clear Hash") {
        engine_.set_option(option, "");
        return;
    }
    if (word != "value") return;
    if (option == "BookFile") {
        // A path may hold blanks: the value is the rest of the line.
        value = rest_of_line();
        const size_t first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? "" : value.substr(first);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        engine_.set_option(option, value);
        return;
    }
    if (!next_token(value)) return;
    engine_.set_option(option, value);
}

void UciConsole::do_bench() {
    if (engine_.searching()) {
        std::fputs("Error: search thread is still working!\n", stderr);
        return;
    }
    PrintBench(engine_);
}

void UciConsole::do_position() {
    parse_state_ = 1;
    std::string word;
    if (!next_token(word)) return;
    if (word == "startpos") {
        engine_.position().set_start(engine_.chess960());
        return;
    }
    if (word == "fen") {
        // The FEN runs up to "moves" or the line's end; missing clocks take their defaults.
        std::string fen, field, fault;
        bool moves_follow = false;
        for (int i = 0; i < 7 && next_token(field, i == 0 ? 255 : 24); ++i) {
            if (field == "moves") {
                moves_follow = true;
                break;
            }
            fen += (i ? " " : "") + field;
        }
        if (!candidate_.set_fen(fen, engine_.chess960(), &fault)) {
            const std::string line = "info string invalid FEN: " + fault + "\n";
            std::fputs(line.c_str(), stdout);
            parse_state_ = 0;  // the moves that follow belong to the refused position
            return;
        }
        if (!PositionIsPlayable(candidate_)) {
            std::fputs("Error: invalid position\n", stderr);
            parse_state_ = 0;
            return;
        }
        engine_.position().copy_from(candidate_);
        if (engine_.searching()) std::fputs("Error: search thread is still working!\n", stderr);
        if (engine_.classic()) PrintBoard(engine_.position());
        if (moves_follow) parse_state_ = 2;
        return;
    }
    if (word == "moves") parse_state_ = 2;
}

void UciConsole::do_go() {
    const std::string text = rest_of_line();
    const bool classic_mode = engine_.classic();
    if (classic_mode) {
        std::printf("go_sub:%s\n", text.c_str());
        std::fflush(stdout);
    }

    GoRequest go;
    std::istringstream words(text);
    std::string w;
    bool in_searchmoves = false;
    while (words >> w) {
        // "searchmoves" takes the move words that follow it, up to the next keyword.
        if (in_searchmoves && IsUciMoveStr(w)) {
            if (go.searchmove_count < 256) go.searchmoves[go.searchmove_count++] = w;
            continue;
        }
        in_searchmoves = false;
        if (w == "searchmoves") {
            in_searchmoves = !classic_mode;
            go.searchmoves_given = !classic_mode;
            continue;
        }
        if (w == "infinite") {
            go.infinite = true;
            continue;
        }
        if (w == "ponder") {
            go.ponder = true;
            continue;
        }
        int* target = nullptr;
        if (w == "wtime") target = &go.time[0];
        else if (w == "btime") target = &go.time[1];
        else if (w == "winc") target = &go.inc[0];
        else if (w == "binc") target = &go.inc[1];
        else if (w == "movestogo") target = &go.movestogo;
        else if (w == "depth") target = &go.depth;
        else if (w == "movetime") target = &go.movetime;
        else if (w == "mate" && !classic_mode) target = &go.mate;
        if (w == "wtime") go.clock_given[0] = true;
        if (w == "btime") go.clock_given[1] = true;
        if (w == "movestogo") go.movestogo_given = true;
        const bool nodes_word = w == "nodes";
        if (!target && !nodes_word) continue;
        std::string number;
        long long v = 0;
        if (!(words >> number) || !parse_int(number, v)) break;
        if (w == "winc") go.inc_given[0] = true;
        if (w == "binc") go.inc_given[1] = true;
        if (w == "depth") go.depth_given = true;
        if (w == "movetime") go.movetime_given = true;
        if (w == "mate") go.mate_given = true;
        go.nodes_given = go.nodes_given || nodes_word;
        if (nodes_word) go.node_limit = v > 0 ? static_cast<unsigned long long>(v) : 0;
        else *target = clamp_int(v, INT_MIN, INT_MAX);
    }
    // A clock the GUI already overdrew counts as empty, and the depth stays within the search's reach.
    for (int c = 0; c < 2; ++c) {
        if (go.time[c] < 0) go.time[c] = 0;
        if (go.inc[c] < 0) go.inc[c] = 0;
    }
    if (go.movestogo < 0) go.movestogo = 40;
    if (go.depth < 0) go.depth = 0;
    if (go.depth > 255) go.depth = 255;
    if (go.movetime < 0) go.movetime = 0;
    if (go.mate < 0) go.mate = 0;
    if (go.movestogo <= 0) go.movestogo_given = false;

    switch (engine_.go(go)) {
    case GoResult::Started: break;
    case GoResult::Busy:
        std::fputs("Error: search thread is still working!\n", stderr);
        std::fputs("You should stop it firstly!\n", stderr);
        break;
    case GoResult::NoThread: std::fputs("Error: cannot start the search thread\n", stderr); break;
    }
}

// "datagen [games N] [threads T] [nodes N] [hardnodes N] [seed S] [hash MB] out FILE" plays
// self-play games; "datagen convert IN OUT" writes their training positions as text; "datagen
// count FILE" counts their games and training positions.
void UciConsole::do_datagen() {
    if (engine_.searching()) {
        std::fputs("Error: search thread is still working!\n", stderr);
        return;
    }
    std::string word, value, error;
    DatagenSettings settings;
    if (next_token(word) && word == "convert") {
        std::string in, out;
        if (!next_token(in, 4096) || !next_token(out, 4096)) {
            std::fputs("info string usage: datagen convert IN OUT\n", stdout);
            return;
        }
        const long long n = ConvertGames(in, out, error);
        if (n < 0) std::printf("info string datagen: %s\n", error.c_str());
        else std::printf("info string datagen wrote %lld positions to %s\n", n, out.c_str());
        return;
    }
    if (word == "count") {
        std::string in;
        if (!next_token(in, 4096)) {
            std::fputs("info string usage: datagen count FILE\n", stdout);
            return;
        }
        RecordCount count;
        if (CountGames(in, count, error))
            std::printf("info string datagen count %s games %lld positions %lld\n", in.c_str(), count.games, count.positions);
        else if (count.games > 0)
            std::printf("info string datagen: %s after %lld good games\n", error.c_str(), count.games);
        else
            std::printf("info string datagen: %s\n", error.c_str());
        return;
    }
    do {
        long long v = 0;
        if (word.empty()) break;
        if (!next_token(value, 4096)) break;
        if (word == "out") {
            settings.out = value;
            continue;
        }
        if (!parse_int(value, v) || v < 1) {
            std::printf("info string datagen: bad value %s for %s\n", value.c_str(), word.c_str());
            return;
        }
        if (word == "games") settings.games = clamp_int(v, 1, 100000000);
        else if (word == "threads") settings.threads = clamp_int(v, 1, 256);
        else if (word == "nodes") settings.soft_nodes = static_cast<uint64_t>(v);
        else if (word == "hardnodes") settings.hard_nodes = static_cast<uint64_t>(v);
        else if (word == "seed") settings.seed = static_cast<uint64_t>(v);
        else if (word == "hash") settings.table_mb = clamp_int(v, 1, 1024);
    } while (next_token(word));
    // Games are written only where asked: no file appears in the working directory unbidden.
    if (settings.out.empty()) {
        std::fputs("info string datagen: no output file: add out FILE\n", stdout);
        return;
    }
    settings.hard_nodes = std::max(settings.hard_nodes, settings.soft_nodes);
    if (!GenerateGames(settings, engine_.use_network() ? &engine_.network() : nullptr, error)) std::printf("info string datagen: %s\n", error.c_str());
}

// "genfens N [seed S] [book None]": N random playable openings, one "info string genfens FEN"
// each. Anything else gets one line saying what is wrong, and no opening.
void UciConsole::do_genfens() {
    auto refuse = [](const std::string& why) { std::fputs(("info string genfens: " + why + "\n").c_str(), stdout); };
    std::string word, value;
    long long count = 0, seed = 1;
    if (!next_token(value)) return refuse("no count: genfens N [seed S] [book None]");
    if (!parse_int(value, count) || count < 1 || count > kMaxGenfens)
        return refuse("count " + value + " is not a number from 1 to " + std::to_string(kMaxGenfens));
    while (next_token(word)) {
        if (word != "seed" && word != "book") return refuse("unknown word " + word);
        if (!next_token(value)) return refuse(word + " without a value");
        if (word == "seed" && !parse_int(value, seed)) return refuse("bad value " + value + " for seed");
        // The openings come from random plies: there is no book to draw them from.
        if (word == "book" && value != "None") return refuse("book " + value + ": only book None is known");
    }
    for (long long i = 0; i < count; ++i) {
        const std::string fen = RandomOpening(static_cast<uint64_t>(seed) * 1000003ULL + static_cast<uint64_t>(i));
        std::printf("info string genfens %s\n", fen.c_str());
    }
}

void UciConsole::do_quit() {
    std::fputs("info string zemchess says: byebye~\n", stdout);
    engine_.quit();
    std::fflush(stdout);
}

void UciConsole::Loop() {
    while (read_line())
        if (!RunLine(line_)) return;
    // End of input ends the program as "quit" does.
    do_quit();
}

bool UciConsole::RunLine(const std::string& line) {
    if (&line != &line_) line_ = line;
    pos_ = 0;
    // Every command but "position" ends a move list; any other word may belong to one.
    parse_state_ = 0;
    std::string token;
    while (next_token(token)) {
        if (token == "position") {
            do_position();
        } else if (token == "quit") {
            parse_state_ = 0;
            do_quit();
            return false;
        } else if (run_command(token)) {
            parse_state_ = 0;
        } else if (parse_state_ == 1) {
            if (token == "moves") parse_state_ = 2;
        } else if (parse_state_ == 2 && IsUciMoveStr(token)) {
            Position& working = engine_.position();
            if (PlayUciMove(working, token))
                working.trim_undo_stack();
            else
                std::fprintf(stderr, "Error: illegal move %s\n", token.c_str());
        }
    }
    return true;
}

bool UciConsole::run_command(const std::string& token) {
    if (token == "uci") {
        // The mode in use names itself: Classic is version 2.6.
        std::printf("id name %s\n", engine_.classic() ? kClassicEngineName : kEngineName);
        std::printf("id author %s\n", kEngineAuthor);
        engine_.options().print_all_option();
        std::fputs("uciok\n", stdout);
    } else if (token == "isready") {
        std::fputs("readyok\n", stdout);
    } else if (token == "ucinewgame") {
        engine_.new_game();
    } else if (token == "bench") {
        do_bench();
    } else if (token == "setoption") {
        do_setoption();
    } else if (token == "go") {
        do_go();
    } else if (token == "datagen") {
        do_datagen();
    } else if (token == "genfens") {
        do_genfens();
    } else if (token == "readpgn" || token == "benchmark" || token == "sampling" || token == "epdsampling") {
        // Recognised, with nothing to do.
    } else if (token == "evtest") {
        std::string file;
        if (next_token(file)) EvalTest(file.c_str());
    } else if (token == "eval") {
        char line[64];
        std::snprintf(line, sizeof line, "eval cp %d (White's view)\n", engine_.network_eval());
        std::fputs(line, stdout);
    } else if (token == "showboard") {
        ShowBoardCommand(engine_.position());
    } else if (token == "seetest") {
        std::fputs("FEN file name:", stdout);
        std::string file;
        if (!next_token(file)) {
            // The prompt's answer is the next input line, blanks around it dropped.
            std::fflush(stdout);
            if (!read_line()) return true;
            const size_t first = line_.find_first_not_of(" \t");
            const size_t last = line_.find_last_not_of(" \t");
            file = first == std::string::npos ? "" : line_.substr(first, last - first + 1);
            pos_ = line_.size();
        }
        if (!file.empty()) SeeTest(file);
    } else if (token == "gentest") {
        GenNumTest();
    } else if (token == "domovetest") {
        DomoveTest();
    } else if (token == "perft") {
        std::string word;
        long long depth = 0;
        // A missing, negative or non-numeric depth runs nothing.
        if (next_token(word) && parse_int(word, depth) && depth >= 0 && depth <= 64)
            PerformanceTest(engine_.position(), static_cast<int>(depth));
    } else if (token == "listcapmoves") {
        ListCaptureMoves(engine_.position());
    } else if (token == "listallmoves") {
        ListAllMoves(engine_.position());
    } else if (token == "moveunittest") {
        MoveUnitTest();
    } else if (token == "stop") {
        engine_.stop();
    } else if (token == "ponderhit") {
        engine_.ponderhit();
    } else {
        return false;
    }
    return true;
}
