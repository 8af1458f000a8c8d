#include "engine/strength.h"

#include <algorithm>
#include <cmath>

#include "search/driver.h"
#include "search/score.h"

namespace {
// Calibrated by matches against Classic at 10+0.1 (see README): UCI_Elo 2000 plays about as
// strong as Classic.
constexpr double kNodesAt2000 = 32000;
// The node budget doubles every this many points: steps below 2000 cost more than above it.
constexpr double kEloPerDoublingAbove = 200;
constexpr double kEloPerDoublingBelow = 300;
constexpr int kNoiseBelow = 1600;        // below this level some worse moves are played
constexpr double kTemperaturePerElo = 0.125;
}  // namespace

StrengthLevel LevelForElo(int elo) {
    elo = std::clamp(elo, kMinElo, kMaxElo);
    StrengthLevel level;
    const double per_doubling = elo >= 2000 ? kEloPerDoublingAbove : kEloPerDoublingBelow;
    level.nodes = static_cast<uint64_t>(std::max(64.0, kNodesAt2000 * std::exp2((elo - 2000) / per_doubling)));
    level.temperature = elo < kNoiseBelow ? static_cast<int>((kNoiseBelow - elo) * kTemperaturePerElo) : 0;
    level.lines = level.temperature > 0 ? 4 : 1;
    return level;
}

unsigned PickMove(const SearchOutcome& outcome, int temperature, std::mt19937_64& rng) {
    if (temperature <= 0 || outcome.lines <= 1) return outcome.best;
    const int best = outcome.line_scores[0];
    double weights[SearchOutcome::kMaxLines];
    double total = 0;
    for (int i = 0; i < outcome.lines; ++i) {
        const int score = outcome.line_scores[i];
        // Never trade a mate or walk into one by chance.
        if (i > 0 && (IsMateScore(score) || IsMateScore(best))) {
            weights[i] = 0;
            continue;
        }
        weights[i] = std::exp(static_cast<double>(score - best) / temperature);
        total += weights[i];
    }
    double x = std::uniform_real_distribution<double>(0, total)(rng);
    for (int i = 0; i < outcome.lines; ++i) {
        x -= weights[i];
        if (x <= 0 && weights[i] > 0) return outcome.line_moves[i];
    }
    return outcome.best;
}
