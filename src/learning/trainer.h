// Trainer for the learned evaluation: float network, sparse forward/backward, Adam over
// mini-batches split across threads, and export to the quantised engine format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eval/nnue/network.h"

namespace trainer {

// One training position in 32 bytes, seen from the side to move: when Black is to move the board
// is flipped vertically and the colours swapped, so the side to move's pieces always read as
// White's. Piece k (in square order over the occupancy) has the 4-bit code pieces[k / 2] >>
// (4 * (k % 2)): 0..5 the side to move's pawn..king, 6..11 the other side's, which is also the
// input index's piece part (input = code * 64 + square).
struct PackedPosition {
    std::uint64_t occupancy = 0;
    std::uint8_t pieces[16] = {};
    std::int16_t score = 0;     // centipawns, side to move's view
    std::uint8_t result = 0;    // side to move's result in 200ths (0 loss, 100 draw, 200 win)
    std::uint8_t flipped = 0;   // 1 when Black was to move
    std::uint32_t game = 0;     // shared by the positions of one game
};
static_assert(sizeof(PackedPosition) == 32);

constexpr int kResultUnits = 200;

struct Dataset {
    std::vector<PackedPosition> positions;

    std::size_t Size() const { return positions.size(); }
    float Score(std::size_t i) const { return positions[i].score; }
    float Result(std::size_t i) const { return float(positions[i].result) / kResultUnits; }
    std::uint32_t Game(std::size_t i) const { return positions[i].game; }
    int Pieces(std::size_t i) const;
    // The side to move's inputs of position i, in square order; returns how many (at most 32).
    int Features(std::size_t i, std::uint16_t* out) const;
    void Append(const Dataset& source, std::size_t index) { positions.push_back(source.positions[index]); }
};

// Packs a position given by its pieces (board colours and squares), the side to move, and the
// score and result from White's view. False when there are more than 32 pieces.
bool Pack(const nnue::PieceSquare* pieces, int count, int sideToMove, double whiteScore, double whiteResult,
          std::uint32_t game, PackedPosition& packed);

// Parses "FEN | score | result" (score and result from White's view) and adds it in the side
// to move's view. Only the placement and side-to-move fields of the FEN are read.
bool ParsePosition(std::string_view line, Dataset& data, std::uint32_t game, std::string& error);

// Reads a whole file, plain or .xz (through xz -dc). A game record file (.zgr, .zgr.xz) gives
// the positions its games keep under the load-time filters, a game for each record; a text file
// of "FEN | score | result" lines starts a new game where the move number falls or the result
// changes. Reading records needs the board tables (InitBoardTables).
bool LoadFile(const std::string& path, Dataset& data, std::string& error);

// Adds each position once more with the board mirrored left to right (files a and h swapped):
// the inputs know no castling rights, so the mirror is as good an example as the original.
void AddFileMirrors(Dataset& data);

// Splits whole games, emptying all: a game goes to validation when a seeded hash of its number
// falls below the fraction.
void SplitGames(Dataset& all, double validationFraction, std::uint64_t seed, Dataset& train, Dataset& validation);

// All parameters in one array so the optimiser treats them alike: feature weights
// [kInputs][hidden], feature biases [hidden], output weights [buckets][2 * hidden], output
// biases [buckets].
struct FloatNetwork {
    int hidden = nnue::kHidden;
    int buckets = 1;
    // Centipawns per unit of raw output. Kept low so the output weights stay large next to
    // their 1/kQB quantisation step: at 400 the quantised network drifts ~10 cp from the float one.
    int scale = 100;
    std::vector<float> parameters;

    std::size_t FeatureBiases() const { return std::size_t(nnue::kInputs) * std::size_t(hidden); }
    std::size_t OutputWeights() const { return FeatureBiases() + std::size_t(hidden); }
    std::size_t OutputBiases() const { return OutputWeights() + 2 * std::size_t(hidden) * std::size_t(buckets); }
    std::size_t Size() const { return OutputBiases() + std::size_t(buckets); }
};

FloatNetwork InitialNetwork(std::uint64_t seed, int scale, int hidden = nnue::kHidden, int buckets = 1);

// Output in centipawns from the side to move's view, before any clamping.
float FloatEvaluate(const FloatNetwork& network, const Dataset& data, std::size_t index);

enum class Schedule { Cosine, Steps };

struct TrainOptions {
    double k = 120.0;          // prediction = sigmoid(centipawns / k)
    double lambda = 0.3;       // target = lambda * result + (1 - lambda) * sigmoid(score / k)
    double lossExponent = 2.0;
    // Training is counted in positions seen; a run may pass over the data many times.
    std::uint64_t positions = 0;  // the whole run (0: one pass)
    std::uint64_t period = 0;     // positions between validations and checkpoints (0: one pass)
    double learningRate = 1e-3;
    Schedule schedule = Schedule::Cosine;
    // Cosine: from learningRate at the start to learningRate * finalRateFactor at the end.
    double finalRateFactor = 0.3 * 0.3 * 0.3 * 0.3 * 0.3;
    // Steps: the rate is multiplied by learningRateGamma at each of these fractions of the run.
    std::vector<double> learningRateDrops{0.67, 0.9};
    double learningRateGamma = 0.1;
    std::size_t batchSize = 16384;
    int threads = 2;
    std::uint64_t seed = 1;
    std::string checkpointPath;  // empty: no checkpoints
};

// The rate after `seen` of `total` positions.
double LearningRate(const TrainOptions& options, std::uint64_t seen, std::uint64_t total);

struct PeriodReport {
    int period = 0;  // 1-based
    std::uint64_t positionsSeen = 0;
    double learningRate = 0;  // at the period's end
    double trainLoss = 0;     // mean over the period's batches
    double validationLoss = 0;
    double positionsPerSecond = 0;
    double seconds = 0;  // wall time of this period, validation included
};

struct TrainResult {
    FloatNetwork best;  // lowest validation loss (or the last one without validation data)
    int bestPeriod = 0;
    double bestValidationLoss = 0;
    std::vector<PeriodReport> periods;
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
    std::uint64_t positionsSeen = 0;
    int periodsDone = 0;
    double bestValidationLoss = 0;
    int bestPeriod = 0;
};
bool SaveCheckpoint(const std::string& path, const Checkpoint& checkpoint, std::string& error);
bool LoadCheckpoint(const std::string& path, Checkpoint& checkpoint, std::string& error);
Checkpoint StartTraining(const FloatNetwork& initial);

// Trains from state.positionsSeen to the run's end; state then holds the last weights and the
// best so far, and is saved to options.checkpointPath after every period.
TrainResult Train(Checkpoint& state, const Dataset& train, const Dataset& validation,
                  const TrainOptions& options,
                  const std::function<void(const PeriodReport&)>& onPeriod = {});

// The engine's network; hidden must be nnue::kHidden or nnue::kWideHidden and buckets at most
// nnue::kMaxBuckets.
std::unique_ptr<nnue::Network> Quantise(const FloatNetwork& network);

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
