#include "engine/engine.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "board/init.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "engine/strength.h"
#include "eval/nnue/accumulator_stack.h"
#include "eval/nnue/embedded.h"
#include "util/clock.h"

namespace {
// Room for the deepest line the search allows (about a thousand plies of full and quiescence
// nodes); only the pages the search touches are ever committed.
constexpr size_t kSearchStack = 256u << 20;
constexpr size_t kMinSearchStack = 32u << 20;
constexpr int kDefaultHashMb = 16;

unsigned FirstLegalMove(Position& pos) {
    unsigned moves[MAX_MOVES];
    return LegalMoves(pos, moves) > 0 ? moves[0] : 0;
}

// The table must exist for either search to run: without even 1 MB the engine cannot go on.
void ResizeOrExit(TableStorage& storage, int megabytes) {
    if (storage.resize(megabytes)) return;
    std::fputs("Error: cannot allocate hash table\n", stderr);
    std::exit(1);
}
}  // namespace

void WdlReporter::start(bool show, const Position& root) {
    show_ = show;
    int count[7] = {};
    for (int p = wPawn; p <= bKing; ++p) count[PieceTypeOf[p]] += root.piece_count[p];
    material_ = MaterialCount(count[1], count[2], count[3], count[4], count[5]);
}

void WdlReporter::info(const SearchInfo& line) {
    if (!show_) {
        next_.info(line);
        return;
    }
    SearchInfo shown = line;
    shown.has_wdl = true;
    shown.wdl = WdlFromScore(line.score, material_);
    next_.info(shown);
}

Engine::Engine(LineSink& out, SearchReporter& reporter)
    : out_(out), reporter_(reporter), wdl_reporter_(reporter) {
    InitBoardTables();
    options_.define_option("option name Ponder type check default false");
    options_.define_option("option name OwnBook type check default true");
    options_.define_option("option name Hash type spin default 16 min 1 max 16384");
    options_.define_option("option name Clear Hash type button");
    options_.define_option("option name Move Overhead type spin default 30 min 0 max 5000");
    options_.define_option("option name BookFile type string default twic_book.bin2");
    options_.define_option("option name Classic type check default false");
    options_.define_option("option name Threads type spin default 1 min 1 max 256");
    options_.define_option("option name MultiPV type spin default 1 min 1 max 256");
    options_.define_option("option name UCI_LimitStrength type check default false");
    options_.define_option("option name UCI_Elo type spin default " + std::to_string(kMaxElo) + " min " +
                           std::to_string(kMinElo) + " max " + std::to_string(kMaxElo));
    options_.define_option("option name Use NNUE type check default true");
    options_.define_option("option name EvalFile type string default <internal>");
    options_.define_option("option name UCI_Chess960 type check default false");
    options_.define_option("option name UCI_ShowWDL type check default false");
    ResizeOrExit(storage_, kDefaultHashMb);
    network_ = std::make_unique<nnue::Network>();
    std::string error;
    // The build checks the embedded network, so this fails only for a damaged binary.
    if (!nnue::ReadEmbeddedNetwork(*network_, error)) {
        std::fprintf(stderr, "Error: the built-in network: %s\n", error.c_str());
        std::exit(1);
    }
    driver_ = std::make_unique<SearchDriver>(storage_, pool_);
    // The option's default holds from the first search, bench included.
    driver_->set_network(use_network() ? network_.get() : nullptr);
    classic_ = std::make_unique<ClassicSearch>(storage_, out_);
    position_.set_start();
}

Engine::~Engine() { quit(); }

void Engine::set_option(const std::string& name, const std::string& value) {
    if (!options_.is_option_exist(name)) return;
    if (name == "Clear Hash") {
        pending_clear_ = true;
        apply_table_options();
        return;
    }
    const std::string before = options_.get_value(name);
    const std::string note = options_.set_option(name, value);
    if (!note.empty()) out_.write("info string " + note + "\n");
    if (name == "Hash" && options_.get_value(name) != before) {
        pending_hash_mb_ = std::atoi(options_.get_value(name).c_str());
        apply_table_options();
    }
    if (name == "Threads") apply_table_options();
    if (name == "Use NNUE") apply_table_options();
    if (name == "EvalFile") {
        pending_network_ = options_.get_value(name);
        network_pending_ = true;
        apply_table_options();
    }
    // Castling is written one way or the other for the whole game: a mode switch reads the
    // working position again in the new one (standard chess keeps only the corner rooks' rights).
    if ((name == "UCI_Chess960" || name == "Classic") && position_.chess960 != chess960() && !searching()) {
        const int halfmove_clock = position_.halfmove_clock;
        position_.set_fen(position_.fen(), chess960());
        position_.halfmove_clock = halfmove_clock;
    }
}

void Engine::load_network(const std::string& name) {
    auto candidate = std::make_unique<nnue::Network>();
    std::string error;
    const bool internal = name.empty() || name == "<internal>";
    const bool ok = internal ? nnue::ReadEmbeddedNetwork(*candidate, error)
                             : nnue::ReadNetworkFile(name, *candidate, error);
    if (!ok) {
        // The network in use stays.
        const std::string line = "info string EvalFile " + name + " not loaded: " + error + "\n";
        out_.write(line);
        return;
    }
    network_ = std::move(candidate);
    if (!internal) out_.write("info string EvalFile " + name + " loaded\n");
}

int Engine::network_eval() {
    nnue::Accumulator accumulator;
    nnue::RefreshFromPosition(*network_, position_, accumulator);
    const int score = nnue::Evaluate(*network_, accumulator, position_.turn, std::popcount(position_.occupied_bb));
    return position_.turn == WHITECOLOR ? score : -score;
}

void Engine::apply_table_options() {
    if (searching()) return;
    join_search_thread();
    if (pending_hash_mb_ > 0) {
        ResizeOrExit(storage_, pending_hash_mb_);
        char text[96];
        std::snprintf(text, sizeof text, "info string hash table %d MB\n", static_cast<int>(storage_.bytes() >> 20));
        out_.write(text);
        pending_hash_mb_ = 0;
        pending_clear_ = false;
    }
    if (pending_clear_) {
        classic_->ZevoClearTrans();
        pending_clear_ = false;
    }
    // A network is replaced only between searches: the threads read it while they search.
    if (network_pending_) {
        network_pending_ = false;
        load_network(pending_network_);
    }
    driver_->set_network(use_network() ? network_.get() : nullptr);
    // Helper threads are made or ended here, between searches, never per "go".
    pool_.resize(std::atoi(options_.get_value("Threads").c_str()));
}

void Engine::new_game() {
    pending_clear_ = true;
    if (searching()) return;
    apply_table_options();
    classic_->ZevoClearHist();
    driver_->clear_history();
}

void Engine::join_search_thread() {
    if (!search_thread_started_) return;
    pthread_join(search_thread_, nullptr);
    search_thread_started_ = false;
}

GoResult Engine::go(const GoRequest& request) {
    if (searching()) return GoResult::Busy;
    apply_table_options();
    join_search_thread();
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_classic_ = classic();
        own_book_ = options_.get_value("OwnBook") != "false";
        book_file_ = options_.get_value("BookFile");
        if (book_file_ == "<empty>") book_file_.clear();
        if (running_classic_) {
            SearchParameter_t& p = classic_request_;
            p.board.copy_from(position_);
            p.depth = request.depth;
            for (int c = 0; c < 2; ++c) {
                p.time[c] = request.time[c];
                p.inc[c] = request.inc[c];
            }
            p.movestogo = request.movestogo;
            p.infinite = request.infinite;
            p.ponder = request.ponder;
            p.movetime = request.movetime;
            p.node_limit = request.node_limit;
            p.own_book = own_book_;
            p.stopped = false;
        } else {
            root_.copy_from(position_);
            SearchLimits& l = limits_;
            l.depth = request.depth;
            for (int c = 0; c < 2; ++c) {
                l.time[c] = request.time[c];
                l.inc[c] = request.inc[c];
                l.clock_given[c] = request.clock_given[c];
            }
            l.movestogo = request.movestogo;
            l.movestogo_given = request.movestogo_given;
            l.movetime = request.movetime;
            l.node_limit = request.node_limit;
            l.mate = request.mate;
            l.multipv = std::atoi(options_.get_value("MultiPV").c_str());
            l.move_overhead = std::atoi(options_.get_value("Move Overhead").c_str());
            l.searchmove_count = 0;
            for (int i = 0; i < request.searchmove_count; ++i) {
                const unsigned m = ParseUciMove(request.searchmoves[i], position_);
                if (m != NULL_MOVE) l.searchmoves[l.searchmove_count++] = m;
            }
            temperature_ = 0;
            if (options_.get_value("UCI_LimitStrength") == "true") {
                const StrengthLevel level = LevelForElo(std::atoi(options_.get_value("UCI_Elo").c_str()));
                l.node_limit = l.node_limit ? std::min<uint64_t>(l.node_limit, level.nodes) : level.nodes;
                l.searched_lines = level.lines;
                temperature_ = level.temperature;
            } else {
                l.searched_lines = 0;
            }
            // Only "go infinite", "go ponder" and a plain "go" wait for "stop". A limit of zero or
            // less, or "searchmoves" without a move, answers at once from a one-ply search; clock
            // words without the mover's clock count it as empty.
            const bool at_once = (request.depth_given && request.depth <= 0) ||
                                 (request.nodes_given && request.node_limit == 0) ||
                                 (request.movetime_given && request.movetime <= 0) ||
                                 (request.mate_given && request.mate <= 0) ||
                                 (request.searchmoves_given && request.searchmove_count == 0);
            if (at_once) {
                l.depth = 1;
                l.node_limit = 0;
                l.movetime = 0;
                l.mate = 0;
            }
            const int us = position_.turn;
            const bool clock_words = request.clock_given[0] || request.clock_given[1] || request.inc_given[0] ||
                                     request.inc_given[1] || request.movestogo_given;
            if (clock_words && !l.clock_given[us]) {
                l.clock_given[us] = true;
                l.time[us] = 0;
            }
            // A "go" without limits is an analysis like "go infinite": a search that ends by itself
            // (depth limit, proven mate, no legal move) still answers only when asked. A ponder
            // search is held by pondering instead, and answers at "ponderhit".
            const bool limited = request.depth_given || request.nodes_given || request.movetime_given ||
                                 request.mate_given || clock_words;
            l.infinite = request.infinite || (!limited && !at_once && !request.ponder);
            wdl_reporter_.start(options_.get_value("UCI_ShowWDL") == "true", root_);
            signals_.ponder = request.ponder;
            signals_.stop = false;
        }
        status_ = 1;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = EAGAIN;
    for (size_t stack = kSearchStack; stack >= kMinSearchStack && rc != 0; stack /= 2) {
        pthread_attr_setstacksize(&attr, stack);
        rc = pthread_create(&search_thread_, &attr, &Engine::search_thread_main, this);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        status_ = 2;
        return GoResult::NoThread;
    }
    search_thread_started_ = true;
    return GoResult::Started;
}

void* Engine::search_thread_main(void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    if (engine.exit_) return nullptr;
    {
        std::lock_guard<std::mutex> guard(engine.lock_);
        engine.status_ = 1;
    }
    engine.run_search();
    {
        std::lock_guard<std::mutex> guard(engine.lock_);
        engine.status_ = 2;
    }
    if (!engine.exit_ && engine.running_classic_) engine.out_.write("Uci search thread end.\n");
    return nullptr;
}

bool Engine::book_move(Position& pos, unsigned& move, bool verbose) {
    // The BookFile option names the book; an empty name means none, without a message.
    if (book_file_.empty()) return false;
    const BookLookup found = book_.ProbePGBook(pos, book_file_.c_str(), move);
    if (verbose && found == BookLookup::NoFile) {
        std::perror(book_file_.c_str());
        out_.write("Book file not found!\n");
    }
    if (verbose && found == BookLookup::NoPosition) out_.write("Position not found!\n");
    return found == BookLookup::Found;
}

void Engine::run_search() {
    unsigned best[512];
    best[0] = 0;  // a root without moves answers "0000"
    unsigned ponder = 0;
    bool hold = false;
    Position& root = running_classic_ ? classic_request_.board : root_;
    std::atomic<bool>& pondering = running_classic_ ? classic_request_.ponder : signals_.ponder;
    std::atomic<bool>& stopped = running_classic_ ? classic_request_.stopped : signals_.stop;
    const bool infinite = running_classic_ ? classic_request_.infinite : limits_.infinite;
    if (running_classic_) {
        classic_->ZevoThinkCombined(root, best, classic_request_,
                                    [this](Position& pos, unsigned& move) { return book_move(pos, move, true); });
    } else {
        unsigned moves[MAX_MOVES];
        const int count = LegalMoves(root, moves);
        unsigned book = 0;
        // The book answers only a plain search of a standard-chess position with moves.
        if (count > 0 && own_book_ && !root.chess960 && limits_.searchmove_count == 0 && limits_.mate == 0 &&
            book_move(root, book, false)) {
            for (int i = 0; i < count && !best[0]; ++i)
                if (moves[i] == book) best[0] = book;
        }
        if (best[0]) {
            out_.write("info string book move\n");
        } else {
            const SearchOutcome found = driver_->run(root, limits_, signals_, &wdl_reporter_);
            best[0] = temperature_ > 0 ? PickMove(found, temperature_, rng_) : found.best;
            ponder = best[0] == found.best ? found.ponder : 0;
            hold = found.hold;
        }
    }
    // A search stopped before its first root move finished still answers with a legal move.
    if (!best[0]) best[0] = FirstLegalMove(root);
    // An analysis or ponder search never answers unasked: hold the reply for "stop" or "ponderhit".
    while ((infinite || pondering.load() || hold) && !stopped.load() && !exit_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (exit_) return;
    // Idle before the reply goes out: a GUI answers "bestmove" with its next "go" at once, and
    // that "go" must wait for this thread rather than be refused.
    {
        std::lock_guard<std::mutex> guard(lock_);
        status_ = 2;
    }
    reporter_.bestmove(best[0], running_classic_ ? 0 : ponder);
}

void Engine::stop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (status_.load() == 1) status_ = 2;
    classic_request_.stopped = true;
    classic_->abort_search = 1;
    signals_.stop = true;
}

void Engine::ponderhit() {
    std::lock_guard<std::mutex> guard(lock_);
    if (status_.load() != 1) return;
    // The budget counts from now; the time test sees the new start before pondering ends.
    if (running_classic_) {
        if (!classic_request_.ponder.load()) return;
        classic_->start_time = NowMs();
        classic_request_.ponder = false;
    } else {
        if (!signals_.ponder.load()) return;
        signals_.start_time = NowMs();
        signals_.ponder = false;
    }
}

void Engine::quit() {
    exit_ = true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        classic_request_.stopped = true;
        classic_->abort_search = 1;
        signals_.stop = true;
    }
    join_search_thread();
    pool_.shutdown();
}

uint64_t Engine::fixed_depth_nodes(const Position& root, int depth) { return driver_->fixed_depth_nodes(root, depth); }
