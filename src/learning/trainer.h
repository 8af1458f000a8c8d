// Trainer for the learned evaluation: float network, sparse forward/backward, Adam over
// mini-batches split across threads, and export to the quantised engine format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "eval/nnue/network.h"

namespace trainer {

// Positions in the side to move's view: each one's inputs as seen by the side to move (the
// other side's are their mirrors), its score in centipawns and the game result.
struct Dataset {
    std::vector<std::uint16_t> features;
    std::vector<std::uint32_t> offsets{0};  // position i has features[offsets[i], offsets[i+1])
    std::vector<float> scores;
    std::vector<float> results;
    std::vector<std::uint32_t> games;  // game number, shared by consecutive positions of one game
    std::vector<std::uint8_t> sideToMove;

    std::size_t Size() const { return scores.size(); }
    void Append(const Dataset& source, std::size_t index);
};

// Parses "FEN | score | result" (score and result from White's view) and adds it in the side
// to move's view. Only the placement and side-to-move fields of the FEN are read.
bool ParsePosition(std::string_view line, Dataset& data, std::uint32_t game, std::string& error);

// Reads a whole file, plain or .xz (through xz -dc). A new game starts where the move number
// falls or the result changes.
bool LoadFile(const std::string& path, Dataset& data, std::string& error);

// Adds each position once more with the board mirrored left to right (files a and h swapped):
// the inputs know no castling rights, so the mirror is as good an example as the original.
void AddFileMirrors(Dataset& data);

// Splits whole games: a game goes to validation when a seeded hash of its number falls below
// the fraction.
void SplitGames(const Dataset& all, double validationFraction, std::uint64_t seed, Dataset& train,
                Dataset& validation);

// All parameters in one array so the optimiser treats them alike:
// feature weights [kInputs][kHidden], feature biases, output weights [2 * kHidden], output bias.
struct FloatNetwork {
    static constexpr std::size_t kFeatureBiases = std::size_t(nnue::kInputs) * nnue::kHidden;
    static constexpr std::size_t kOutputWeights = kFeatureBiases + nnue::kHidden;
    static constexpr std::size_t kOutputBias = kOutputWeights + 2 * nnue::kHidden;
    static constexpr std::size_t kSize = kOutputBias + 1;

    std::vector<float> parameters = std::vector<float>(kSize, 0.0f);
    // Centipawns per unit of raw output. Kept low so the output weights stay large next to
    // their 1/kQB quantisation step: at 400 the quantised network drifts ~10 cp from the float one.
    int scale = 100;
};

FloatNetwork InitialNetwork(std::uint64_t seed, int scale);

// Output in centipawns from the side to move's view, before any clamping.
float FloatEvaluate(const FloatNetwork& network, const Dataset& data, std::size_t index);

struct TrainOptions {
    double k = 120.0;          // prediction = sigmoid(centipawns / k)
    double lambda = 0.3;       // target = lambda * result + (1 - lambda) * sigmoid(score / k)
    double lossExponent = 2.0;
    double learningRate = 1e-3;
    double learningRateGamma = 0.1;
    std::vector<double> learningRateDrops{0.67, 0.9};  // fractions of the epochs
    int epochs = 10;
    std::size_t batchSize = 16384;
    int threads = 2;
    std::uint64_t seed = 1;
    std::string checkpointPath;  // empty: no checkpoints
};

struct EpochReport {
    int epoch = 0;  // 1-based
    double learningRate = 0;
    double trainLoss = 0;
    double validationLoss = 0;
    double positionsPerSecond = 0;
    double seconds = 0;  // wall time of this epoch, validation included
};

struct TrainResult {
    FloatNetwork best;  // lowest validation loss (or the last one without validation data)
    int bestEpoch = 0;
    double bestValidationLoss = 0;
    std::vector<EpochReport> epochs;
};

// Mean loss over a data set, and its gradient with respect to every parameter.
double MeanLoss(const FloatNetwork& network, const Dataset& data, const TrainOptions& options);
std::vector<float> MeanLossGradient(const FloatNetwork& network, const Dataset& data, const TrainOptions& options);

// Float weights and optimiser state, so a run can continue after a stop.
struct Checkpoint {
    FloatNetwork network;
    FloatNetwork best;
    std::vector<float> firstMoment;
    std::vector<float> secondMoment;
    std::uint64_t step = 0;
    int epochsDone = 0;
    double bestValidationLoss = 0;
    int bestEpoch = 0;
};
bool SaveCheckpoint(const std::string& path, const Checkpoint& checkpoint, std::string& error);
bool LoadCheckpoint(const std::string& path, Checkpoint& checkpoint, std::string& error);
Checkpoint StartTraining(const FloatNetwork& initial);

// Runs the epochs from state.epochsDone to options.epochs; state then holds the last epoch's
// weights and the best so far, and is saved to options.checkpointPath after every epoch.
TrainResult Train(Checkpoint& state, const Dataset& train, const Dataset& validation,
                  const TrainOptions& options,
                  const std::function<void(const EpochReport&)>& onEpoch = {});

nnue::Network Quantise(const FloatNetwork& network);

struct Agreement {
    std::size_t positions = 0;
    double meanAbsDifference = 0;  // centipawns, both clamped to the engine's limit
    double maxAbsDifference = 0;

    // False when either difference passes its limit or is not a number (a NaN weight).
    bool Within(double maxMean, double maxAny) const {
        return meanAbsDifference <= maxMean && maxAbsDifference <= maxAny;
    }
};
// Evaluates the first maxPositions positions with both networks, the quantised one through the
// engine's own accumulator code.
Agreement CompareQuantised(const FloatNetwork& floatNetwork, const nnue::Network& quantised,
                           const Dataset& data, std::size_t maxPositions);

// The k for which sigmoid(score / k) best predicts the results (least squares).
double FitK(const Dataset& data);

}  // namespace trainer
