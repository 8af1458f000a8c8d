#include "tools/datagen.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "learning/game_record.h"
#include "search/driver.h"
#include "search/score.h"
#include "search/thread_pool.h"
#include "util/clock.h"
#include "util/table_storage.h"

namespace {
// Adjudication, as the shared self-play data was made.
constexpr int kWinScore = 1500;      // held this long by both sides' scores: a win
constexpr int kWinPlies = 4;
constexpr int kDrawFromPly = 80;     // from here, a long run of near-zero scores: a draw
constexpr int kDrawScore = 8;
constexpr int kDrawPlies = 12;
constexpr int kMaxPlies = 400;
// A game whose first search scores beyond this is dropped: a lopsided opening teaches little.
constexpr int kOpeningScoreLimit = 300;

// Set by SIGINT or SIGTERM while games are played: each thread leaves its game unfinished, and
// every finished game is already in the file.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");
void OnInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

// Catches SIGINT and SIGTERM for its lifetime, then restores what was there. A signal that was
// ignored (a run started in the background) stays ignored.
class InterruptCatcher {
public:
    InterruptCatcher() {
        interrupted = false;
        for (int i = 0; i < 2; ++i) {
            previous_[i] = std::signal(kSignals[i], OnInterrupt);
            if (previous_[i] == SIG_IGN) std::signal(kSignals[i], SIG_IGN);
        }
    }
    ~InterruptCatcher() {
        for (int i = 0; i < 2; ++i)
            if (previous_[i] != SIG_ERR) std::signal(kSignals[i], previous_[i]);
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    static constexpr int kSignals[2] = {SIGINT, SIGTERM};
    void (*previous_[2])(int) = {SIG_DFL, SIG_DFL};
};

bool InsufficientMaterial(const Position& b) {
    const int pawns = b.piece_count[wPawn] + b.piece_count[bPawn];
    const int majors = b.piece_count[wRook] + b.piece_count[bRook] + b.piece_count[wQueen] + b.piece_count[bQueen];
    const int minors =
        b.piece_count[wKnight] + b.piece_count[bKnight] + b.piece_count[wBishop] + b.piece_count[bBishop];
    return pawns == 0 && majors == 0 && minors <= 1;
}

// Threefold repetition of the game so far (the undo stack holds every position since the last
// irreversible move).
bool Repeated(const Position& b) {
    int seen = 1;
    const int limit = std::min(b.halfmove_clock, b.undo_count);
    for (int k = 2; k <= limit; k += 2)
        if (b.undo_stack[b.undo_count - k].hash_key == b.hash_key && ++seen >= 3) return true;
    return false;
}

enum class GameEnd { Finished, Dropped, Interrupted };

class GamePlayer {
public:
    GamePlayer(const nnue::Network* network, const DatagenSettings& settings) : settings_(settings) {
        storage_.resize(settings.table_mb);
        driver_ = std::make_unique<SearchDriver>(storage_, pool_);
        driver_->set_network(network);
    }

    // One game from a random opening. The game's own first search checks the opening: a separate
    // 20,000-node search cost about 3 % of a game's nodes and dropped nearly the same openings
    // (4 of 600 judged otherwise).
    GameEnd play(uint64_t seed, GameRecord& game) {
        int plies = 0;
        game.start_fen = RandomOpening(seed, &plies);
        game.opening_plies = plies;
        game.plies.clear();
        pos_->set_fen(game.start_fen);
        storage_.clear();
        driver_->clear_history();

        int win_run[2] = {0, 0}, draw_run = 0;
        for (int ply = plies;; ++ply) {
            if (interrupted.load(std::memory_order_relaxed)) return GameEnd::Interrupted;
            unsigned moves[MAX_MOVES];
            if (LegalMoves(*pos_, moves) == 0) {
                game.result = pos_->in_check(pos_->turn) ? (pos_->turn == WHITECOLOR ? 0 : 2) : 1;
                return GameEnd::Finished;
            }
            if (pos_->halfmove_clock >= 100 || Repeated(*pos_) || InsufficientMaterial(*pos_) || ply >= kMaxPlies) {
                game.result = 1;
                return GameEnd::Finished;
            }
            const SearchOutcome found = search(settings_.soft_nodes, settings_.hard_nodes);
            if (ply == plies && std::abs(found.score) > kOpeningScoreLimit) return GameEnd::Dropped;
            const int score = std::clamp(found.score, -32000, 32000);
            game.plies.push_back({PackMove(found.best), static_cast<int16_t>(score)});
            // Scores from White's view decide adjudication.
            const int white = pos_->turn == WHITECOLOR ? score : -score;
            win_run[0] = white >= kWinScore ? win_run[0] + 1 : 0;
            win_run[1] = white <= -kWinScore ? win_run[1] + 1 : 0;
            draw_run = ply >= kDrawFromPly && std::abs(white) <= kDrawScore ? draw_run + 1 : 0;
            DoMove(*pos_, found.best);
            pos_->trim_undo_stack();
            if (win_run[0] >= kWinPlies || win_run[1] >= kWinPlies) {
                game.result = win_run[0] >= kWinPlies ? 2 : 0;
                return GameEnd::Finished;
            }
            if (draw_run >= kDrawPlies) {
                game.result = 1;
                return GameEnd::Finished;
            }
        }
    }

private:
    SearchOutcome search(uint64_t soft, uint64_t hard) {
        limits_ = SearchLimits{};
        limits_.soft_nodes = soft;
        limits_.node_limit = hard;
        signals_.stop = false;
        signals_.ponder = false;
        root_->copy_from(*pos_);
        return driver_->run(*root_, limits_, signals_, nullptr);
    }

    const DatagenSettings& settings_;
    TableStorage storage_;
    ThreadPool pool_;
    std::unique_ptr<SearchDriver> driver_;
    std::unique_ptr<Position> pos_ = std::make_unique<Position>();
    std::unique_ptr<Position> root_ = std::make_unique<Position>();
    SearchLimits limits_;
    SearchSignals signals_;
};
}  // namespace

std::string RandomOpening(uint64_t seed, int* plies) {
    std::mt19937_64 rng(seed);
    auto pos = std::make_unique<Position>();
    for (;;) {
        pos->set_start();
        const int target = 8 + static_cast<int>(rng() % 2);
        int played = 0;
        for (; played < target; ++played) {
            unsigned moves[MAX_MOVES];
            const int n = LegalMoves(*pos, moves);
            if (n == 0) break;
            DoMove(*pos, moves[rng() % static_cast<uint64_t>(n)]);
        }
        unsigned moves[MAX_MOVES];
        if (played == target && LegalMoves(*pos, moves) > 0) {
            if (plies) *plies = played;
            return pos->fen();
        }
    }
}

bool GenerateGames(const DatagenSettings& settings, const nnue::Network* network, std::string& error) {
    std::FILE* probe = std::fopen(settings.out.c_str(), "rb");
    const bool fresh = probe == nullptr || std::fgetc(probe) == EOF;
    if (probe) std::fclose(probe);
    std::FILE* out = std::fopen(settings.out.c_str(), "ab");
    if (!out) {
        error = "cannot write " + settings.out;
        return false;
    }
    if (fresh) WriteGameRecordHeader(out);

    const InterruptCatcher catcher;
    std::mutex lock;
    std::atomic<int> next{0}, games{0};
    std::atomic<long long> positions{0};
    const int64_t start = NowMs();
    int64_t last_report = start;
    auto report = [&](bool final) {
        const int64_t now = NowMs();
        if (!final && now - last_report < 2000) return;
        last_report = now;
        const double secs = std::max<int64_t>(1, now - start) / 1000.0;
        const bool stopped = final && interrupted.load();
        std::fprintf(stderr, "games %d positions %lld positions/s %.0f%s\n", games.load(), positions.load(),
                     static_cast<double>(positions.load()) / secs, stopped ? " stopped" : "");
    };
    auto worker = [&](int id) {
        GamePlayer player(network, settings);
        GameRecord game;
        std::vector<TrainingPosition> kept;
        std::string why;
        for (;;) {
            const int index = next.fetch_add(1);
            if (index >= settings.games) return;
            // Each attempt has its own seed, so a run repeats whatever the thread count.
            uint64_t attempt = 0;
            GameEnd end;
            while ((end = player.play(settings.seed * 1000003ULL + static_cast<uint64_t>(index) * 7919ULL + attempt,
                                      game)) == GameEnd::Dropped)
                ++attempt;
            if (end == GameEnd::Interrupted) return;
            kept.clear();
            ExtractPositions(game, kept, why);
            std::lock_guard<std::mutex> guard(lock);
            WriteGame(out, game);
            // On disk at once: a run that is killed keeps every game it reported.
            std::fflush(out);
            ++games;
            positions += static_cast<long long>(kept.size());
            if (id == 0) report(false);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < settings.threads; ++t) threads.emplace_back(worker, t);
    worker(0);
    for (std::thread& t : threads) t.join();
    report(true);
    std::fclose(out);
    return true;
}
