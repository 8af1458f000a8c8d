#include "learning/trainer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

namespace trainer {

namespace {

constexpr int kHidden = nnue::kHidden;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    text = Trim(text);
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

int PieceType(char letter) {
    switch (letter) {
        case 'p': return 0;
        case 'n': return 1;
        case 'b': return 2;
        case 'r': return 3;
        case 'q': return 4;
        case 'k': return 5;
        default: return -1;
    }
}

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Runs work(thread, begin, end) over [0, count) split into contiguous parts, one per thread.
template <typename Work>
void ParallelFor(int threads, std::size_t count, const Work& work) {
    threads = std::max(1, threads);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t, count * t / threads, count * (t + 1) / threads);
    work(0, std::size_t(0), count / threads);
    for (auto& thread : pool) thread.join();
}

// First-layer sums of one position for both perspectives.
void Accumulate(const float* parameters, const std::uint16_t* features, std::size_t count,
                float* __restrict own, float* __restrict other) {
    const float* biases = parameters + FloatNetwork::kFeatureBiases;
    std::copy(biases, biases + kHidden, own);
    std::copy(biases, biases + kHidden, other);
    for (std::size_t j = 0; j < count; ++j) {
        const float* ownRow = parameters + std::size_t(features[j]) * kHidden;
        const float* otherRow = parameters + std::size_t(nnue::MirrorFeature(features[j])) * kHidden;
        for (int h = 0; h < kHidden; ++h) {
            own[h] += ownRow[h];
            other[h] += otherRow[h];
        }
    }
}

float Activate(float x) {
    const float clipped = std::clamp(x, 0.0f, 1.0f);
    return clipped * clipped;
}

float RawOutput(const float* parameters, const float* own, const float* other) {
    const float* weights = parameters + FloatNetwork::kOutputWeights;
    float sum = 0.0f;
    for (int h = 0; h < kHidden; ++h) sum += Activate(own[h]) * weights[h] + Activate(other[h]) * weights[kHidden + h];
    return sum + parameters[FloatNetwork::kOutputBias];
}

double Target(const Dataset& data, std::size_t index, const TrainOptions& options) {
    return options.lambda * data.results[index] +
           (1.0 - options.lambda) * Sigmoid(data.scores[index] / options.k);
}

double SampleLoss(double prediction, double target, double exponent) {
    return std::pow(std::abs(prediction - target), exponent);
}

// Adds one batch part's gradient (already divided by the batch size) into gradient and returns
// the part's summed loss.
double AccumulateGradient(const FloatNetwork& network, const Dataset& data, const TrainOptions& options,
                          const std::uint32_t* indices, std::size_t count, double batchScale,
                          std::vector<float>& gradient) {
    const float* parameters = network.parameters.data();
    const float* outputWeights = parameters + FloatNetwork::kOutputWeights;
    float* g = gradient.data();
    alignas(32) float own[kHidden], other[kHidden], ownDelta[kHidden], otherDelta[kHidden];
    double lossSum = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t index = indices[n];
        const std::uint16_t* features = data.features.data() + data.offsets[index];
        const std::size_t featureCount = data.offsets[index + 1] - data.offsets[index];
        Accumulate(parameters, features, featureCount, own, other);
        const double centipawns = double(RawOutput(parameters, own, other)) * network.scale;
        const double prediction = Sigmoid(centipawns / options.k);
        const double target = Target(data, index, options);
        const double difference = prediction - target;
        lossSum += SampleLoss(prediction, target, options.lossExponent);
        const double lossSlope = options.lossExponent *
                                 std::pow(std::abs(difference), options.lossExponent - 1.0) *
                                 (difference < 0 ? -1.0 : 1.0);
        const float outputDelta = float(lossSlope * prediction * (1.0 - prediction) *
                                        network.scale / options.k * batchScale);

        g[FloatNetwork::kOutputBias] += outputDelta;
        float* outputGradient = g + FloatNetwork::kOutputWeights;
        for (int h = 0; h < kHidden; ++h) {
            outputGradient[h] += outputDelta * Activate(own[h]);
            outputGradient[kHidden + h] += outputDelta * Activate(other[h]);
            ownDelta[h] = (own[h] > 0.0f && own[h] < 1.0f) ? outputDelta * outputWeights[h] * 2.0f * own[h] : 0.0f;
            otherDelta[h] = (other[h] > 0.0f && other[h] < 1.0f)
                                ? outputDelta * outputWeights[kHidden + h] * 2.0f * other[h]
                                : 0.0f;
        }
        float* biasGradient = g + FloatNetwork::kFeatureBiases;
        for (int h = 0; h < kHidden; ++h) biasGradient[h] += ownDelta[h] + otherDelta[h];
        for (std::size_t j = 0; j < featureCount; ++j) {
            float* ownRow = g + std::size_t(features[j]) * kHidden;
            float* otherRow = g + std::size_t(nnue::MirrorFeature(features[j])) * kHidden;
            for (int h = 0; h < kHidden; ++h) ownRow[h] += ownDelta[h];
            for (int h = 0; h < kHidden; ++h) otherRow[h] += otherDelta[h];
        }
    }
    return lossSum;
}

double LearningRate(const TrainOptions& options, int epoch) {
    double rate = options.learningRate;
    for (double drop : options.learningRateDrops)
        if (epoch >= int(std::lround(drop * options.epochs))) rate *= options.learningRateGamma;
    return rate;
}

constexpr char kCheckpointMagic[4] = {'Z', 'T', 'R', 'C'};
constexpr std::uint32_t kCheckpointVersion = 1;

}  // namespace

void Dataset::Append(const Dataset& source, std::size_t index) {
    features.insert(features.end(), source.features.begin() + source.offsets[index],
                    source.features.begin() + source.offsets[index + 1]);
    offsets.push_back(std::uint32_t(features.size()));
    scores.push_back(source.scores[index]);
    results.push_back(source.results[index]);
    games.push_back(source.games[index]);
    sideToMove.push_back(source.sideToMove[index]);
}

void AddFileMirrors(Dataset& data) {
    const std::size_t n = data.Size();
    for (std::size_t i = 0; i < n; ++i) {
        data.Append(data, i);
        // A feature's square is its low six bits; ^ 7 swaps the files.
        for (std::size_t f = data.offsets[data.Size() - 1]; f < data.features.size(); ++f)
            data.features[f] = static_cast<std::uint16_t>(data.features[f] ^ 7);
    }
}

bool ParsePosition(std::string_view line, Dataset& data, std::uint32_t game, std::string& error) {
    const std::size_t firstBar = line.find('|');
    const std::size_t secondBar = firstBar == std::string_view::npos ? firstBar : line.find('|', firstBar + 1);
    if (secondBar == std::string_view::npos) {
        error = "expected 'FEN | score | result'";
        return false;
    }
    const std::string_view fen = Trim(line.substr(0, firstBar));
    double score = 0.0, result = 0.0;
    // from_chars reads "nan" and "inf" too; a target built from them poisons every weight.
    if (!ParseNumber(line.substr(firstBar + 1, secondBar - firstBar - 1), score) || !std::isfinite(score)) {
        error = "bad score (not a finite number)";
        return false;
    }
    if (!ParseNumber(line.substr(secondBar + 1), result) || !(result >= 0.0 && result <= 1.0)) {
        error = "bad result (not a number from 0 to 1)";
        return false;
    }
    const std::size_t space = fen.find(' ');
    if (space == std::string_view::npos || space + 1 >= fen.size() ||
        (fen[space + 1] != 'w' && fen[space + 1] != 'b')) {
        error = "FEN without a side to move";
        return false;
    }
    const int sideToMove = fen[space + 1] == 'w' ? nnue::kWhite : nnue::kBlack;

    std::uint16_t features[32];
    int count = 0;
    int rank = 7, file = 0;
    for (char c : fen.substr(0, space)) {
        if (c == '/') {
            if (file != 8 || rank == 0) {
                error = "bad FEN placement";
                return false;
            }
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const int type = PieceType(char(c | 0x20));
            if (type < 0 || file > 7 || count == 32) {
                error = "bad FEN placement";
                return false;
            }
            const nnue::PieceSquare piece{std::uint8_t(c >= 'a' ? nnue::kBlack : nnue::kWhite),
                                          std::uint8_t(type), std::uint8_t(rank * 8 + file)};
            features[count++] = std::uint16_t(nnue::FeatureIndex(sideToMove, piece));
            ++file;
        }
        if (file > 8) {
            error = "bad FEN placement";
            return false;
        }
    }
    if (rank != 0 || file != 8) {
        error = "bad FEN placement";
        return false;
    }
    data.features.insert(data.features.end(), features, features + count);
    data.offsets.push_back(std::uint32_t(data.features.size()));
    data.scores.push_back(float(sideToMove == nnue::kWhite ? score : -score));
    data.results.push_back(float(sideToMove == nnue::kWhite ? result : 1.0 - result));
    data.games.push_back(game);
    data.sideToMove.push_back(std::uint8_t(sideToMove));
    return true;
}

bool LoadFile(const std::string& path, Dataset& data, std::string& error) {
    const bool compressed = path.size() > 3 && path.compare(path.size() - 3, 3, ".xz") == 0;
    FILE* file = nullptr;
    if (compressed) {
        if (path.find('\'') != std::string::npos) {
            error = path + ": quote in file name";
            return false;
        }
        file = popen(("xz -dc '" + path + "'").c_str(), "r");
    } else {
        file = std::fopen(path.c_str(), "r");
    }
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::uint32_t game = data.games.empty() ? 0 : data.games.back() + 1;
    long previousMove = -1;
    float previousWhiteResult = -1.0f;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    long lineNumber = 0;
    bool ok = true;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, file)) > 0) {
        ++lineNumber;
        const std::string_view line = Trim(std::string_view(buffer, std::size_t(length)));
        if (line.empty()) continue;
        // The move number is the FEN's last field; only game boundaries need it.
        const std::string_view fen = Trim(line.substr(0, line.find('|')));
        long move = 0;
        ParseNumber(fen.substr(fen.rfind(' ') + 1), move);
        const std::size_t before = data.Size();
        if (!ParsePosition(line, data, game, error)) {
            error = path + ":" + std::to_string(lineNumber) + ": " + error;
            ok = false;
            break;
        }
        const float whiteResult = data.sideToMove[before] == nnue::kWhite ? data.results[before]
                                                                          : 1.0f - data.results[before];
        if (before > 0 && previousMove >= 0 && (move < previousMove || whiteResult != previousWhiteResult))
            data.games[before] = ++game;
        previousMove = move;
        previousWhiteResult = whiteResult;
    }
    std::free(buffer);
    const int status = compressed ? pclose(file) : std::fclose(file);
    if (ok && status != 0) {
        error = path + ": " + (compressed ? "xz failed" : "read failed");
        ok = false;
    }
    return ok;
}

void SplitGames(const Dataset& all, double validationFraction, std::uint64_t seed, Dataset& train,
                Dataset& validation) {
    const auto threshold = std::uint64_t(std::clamp(validationFraction, 0.0, 1.0) * 18446744073709551615.0);
    for (std::size_t i = 0; i < all.Size(); ++i) {
        const bool heldOut = validationFraction > 0.0 && SplitMix(seed ^ (std::uint64_t(all.games[i]) << 20)) <= threshold;
        (heldOut ? validation : train).Append(all, i);
    }
}

FloatNetwork InitialNetwork(std::uint64_t seed, int scale) {
    FloatNetwork network;
    network.scale = scale;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> feature(-0.15f, 0.15f);
    std::uniform_real_distribution<float> output(-0.06f, 0.06f);
    for (std::size_t i = 0; i < FloatNetwork::kFeatureBiases; ++i) network.parameters[i] = feature(random);
    for (std::size_t i = FloatNetwork::kOutputWeights; i < FloatNetwork::kOutputBias; ++i)
        network.parameters[i] = output(random);
    return network;
}

float FloatEvaluate(const FloatNetwork& network, const Dataset& data, std::size_t index) {
    alignas(32) float own[kHidden], other[kHidden];
    Accumulate(network.parameters.data(), data.features.data() + data.offsets[index],
               data.offsets[index + 1] - data.offsets[index], own, other);
    return RawOutput(network.parameters.data(), own, other) * float(network.scale);
}

double MeanLoss(const FloatNetwork& network, const Dataset& data, const TrainOptions& options) {
    if (data.Size() == 0) return 0.0;
    std::vector<double> sums(std::size_t(std::max(1, options.threads)), 0.0);
    ParallelFor(options.threads, data.Size(), [&](int thread, std::size_t begin, std::size_t end) {
        double sum = 0.0;
        for (std::size_t i = begin; i < end; ++i)
            sum += SampleLoss(Sigmoid(FloatEvaluate(network, data, i) / options.k), Target(data, i, options),
                              options.lossExponent);
        sums[std::size_t(thread)] = sum;
    });
    return std::accumulate(sums.begin(), sums.end(), 0.0) / double(data.Size());
}

std::vector<float> MeanLossGradient(const FloatNetwork& network, const Dataset& data, const TrainOptions& options) {
    std::vector<float> gradient(FloatNetwork::kSize, 0.0f);
    std::vector<std::uint32_t> all(data.Size());
    std::iota(all.begin(), all.end(), 0u);
    if (!all.empty()) AccumulateGradient(network, data, options, all.data(), all.size(), 1.0 / double(all.size()), gradient);
    return gradient;
}

Checkpoint StartTraining(const FloatNetwork& initial) {
    Checkpoint state;
    state.network = initial;
    state.best = initial;
    state.firstMoment.assign(FloatNetwork::kSize, 0.0f);
    state.secondMoment.assign(FloatNetwork::kSize, 0.0f);
    return state;
}

TrainResult Train(Checkpoint& state, const Dataset& train, const Dataset& validation,
                  const TrainOptions& options, const std::function<void(const EpochReport&)>& onEpoch) {
    using Clock = std::chrono::steady_clock;
    const int threads = std::max(1, options.threads);
    const std::size_t batchSize = std::max<std::size_t>(1, options.batchSize);
    constexpr double kBeta1 = 0.9, kBeta2 = 0.999, kEpsilon = 1e-8;

    std::vector<std::vector<float>> gradients(std::size_t(threads), std::vector<float>(FloatNetwork::kSize));
    std::vector<double> lossSums(std::size_t(threads), 0.0);
    std::vector<std::uint32_t> order(train.Size());
    TrainResult result;

    for (int epoch = state.epochsDone; epoch < options.epochs; ++epoch) {
        const auto start = Clock::now();
        const double rate = LearningRate(options, epoch);
        std::iota(order.begin(), order.end(), 0u);
        std::mt19937_64 random(SplitMix(options.seed) ^ SplitMix(std::uint64_t(epoch) + 1));
        std::shuffle(order.begin(), order.end(), random);

        double epochLoss = 0.0;
        for (std::size_t first = 0; first < order.size(); first += batchSize) {
            const std::size_t count = std::min(batchSize, order.size() - first);
            ParallelFor(threads, count, [&](int thread, std::size_t begin, std::size_t end) {
                auto& gradient = gradients[std::size_t(thread)];
                std::fill(gradient.begin(), gradient.end(), 0.0f);
                lossSums[std::size_t(thread)] = AccumulateGradient(
                    state.network, train, options, order.data() + first + begin, end - begin, 1.0 / double(count), gradient);
            });
            for (int t = 0; t < threads; ++t) epochLoss += lossSums[std::size_t(t)];

            ++state.step;
            const double correction1 = 1.0 - std::pow(kBeta1, double(state.step));
            const double correction2 = 1.0 - std::pow(kBeta2, double(state.step));
            const float stepSize = float(rate * std::sqrt(correction2) / correction1);
            float* parameters = state.network.parameters.data();
            float* m = state.firstMoment.data();
            float* v = state.secondMoment.data();
            for (std::size_t i = 0; i < FloatNetwork::kSize; ++i) {
                float g = gradients[0][i];
                for (int t = 1; t < threads; ++t) g += gradients[std::size_t(t)][i];
                m[i] = float(kBeta1) * m[i] + float(1.0 - kBeta1) * g;
                v[i] = float(kBeta2) * v[i] + float(1.0 - kBeta2) * g * g;
                float updated = parameters[i] - stepSize * m[i] / (std::sqrt(v[i]) + float(kEpsilon));
                // The output bias is an int32 after quantisation; everything else must fit the
                // int16 ranges the evaluation relies on.
                if (i != FloatNetwork::kOutputBias) updated = std::clamp(updated, -nnue::kWeightClip, nnue::kWeightClip);
                parameters[i] = updated;
            }
        }
        const double trainSeconds = std::chrono::duration<double>(Clock::now() - start).count();

        EpochReport report;
        report.epoch = epoch + 1;
        report.learningRate = rate;
        report.trainLoss = train.Size() ? epochLoss / double(train.Size()) : 0.0;
        report.validationLoss = validation.Size() ? MeanLoss(state.network, validation, options) : report.trainLoss;
        report.positionsPerSecond = trainSeconds > 0 ? double(train.Size()) / trainSeconds : 0.0;
        report.seconds = std::chrono::duration<double>(Clock::now() - start).count();

        state.epochsDone = epoch + 1;
        if (state.bestEpoch == 0 || report.validationLoss < state.bestValidationLoss) {
            state.best = state.network;
            state.bestEpoch = epoch + 1;
            state.bestValidationLoss = report.validationLoss;
        }
        result.epochs.push_back(report);
        if (!options.checkpointPath.empty()) {
            std::string error;
            if (!SaveCheckpoint(options.checkpointPath, state, error)) std::fprintf(stderr, "warning: %s\n", error.c_str());
        }
        if (onEpoch) onEpoch(report);
    }
    result.best = state.best;
    result.bestEpoch = state.bestEpoch;
    result.bestValidationLoss = state.bestValidationLoss;
    return result;
}

bool SaveCheckpoint(const std::string& path, const Checkpoint& checkpoint, std::string& error) {
    // Written beside the target and renamed, so a stop mid-write keeps the previous checkpoint.
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        const std::uint32_t header[3] = {kCheckpointVersion, std::uint32_t(nnue::kHidden), std::uint32_t(checkpoint.network.scale)};
        const std::int64_t counters[3] = {std::int64_t(checkpoint.step), checkpoint.epochsDone, checkpoint.bestEpoch};
        file.write(kCheckpointMagic, 4);
        file.write(reinterpret_cast<const char*>(header), sizeof header);
        file.write(reinterpret_cast<const char*>(counters), sizeof counters);
        file.write(reinterpret_cast<const char*>(&checkpoint.bestValidationLoss), sizeof(double));
        for (const std::vector<float>* array : {&checkpoint.network.parameters, &checkpoint.best.parameters,
                                                &checkpoint.firstMoment, &checkpoint.secondMoment})
            file.write(reinterpret_cast<const char*>(array->data()), std::streamsize(FloatNetwork::kSize * sizeof(float)));
        file.close();
        if (!file) {
            error = "cannot write checkpoint " + temporary;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename checkpoint to " + path;
        return false;
    }
    return true;
}

bool LoadCheckpoint(const std::string& path, Checkpoint& checkpoint, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    std::uint32_t header[3] = {};
    std::int64_t counters[3] = {};
    double bestLoss = 0.0;
    file.read(magic, 4);
    file.read(reinterpret_cast<char*>(header), sizeof header);
    file.read(reinterpret_cast<char*>(counters), sizeof counters);
    file.read(reinterpret_cast<char*>(&bestLoss), sizeof bestLoss);
    if (!file || std::memcmp(magic, kCheckpointMagic, 4) != 0 || header[0] != kCheckpointVersion ||
        header[1] != std::uint32_t(nnue::kHidden)) {
        error = path + ": not a checkpoint of this trainer";
        return false;
    }
    Checkpoint loaded = StartTraining(FloatNetwork{});
    loaded.network.scale = loaded.best.scale = int(header[2]);
    loaded.step = std::uint64_t(counters[0]);
    loaded.epochsDone = int(counters[1]);
    loaded.bestEpoch = int(counters[2]);
    loaded.bestValidationLoss = bestLoss;
    for (std::vector<float>* array : {&loaded.network.parameters, &loaded.best.parameters, &loaded.firstMoment,
                                      &loaded.secondMoment})
        file.read(reinterpret_cast<char*>(array->data()), std::streamsize(FloatNetwork::kSize * sizeof(float)));
    if (!file) {
        error = path + ": checkpoint truncated";
        return false;
    }
    checkpoint = std::move(loaded);
    return true;
}

nnue::Network Quantise(const FloatNetwork& network) {
    auto quantised = std::make_unique<nnue::Network>();
    const float* p = network.parameters.data();
    auto toInt16 = [](double value, int limit) {
        return std::int16_t(std::clamp<long>(std::lround(value), -limit, limit));
    };
    for (std::size_t i = 0; i < FloatNetwork::kFeatureBiases; ++i)
        quantised->featureWeights[i] = toInt16(p[i] * nnue::kQA, nnue::kMaxFeatureWeight);
    for (int h = 0; h < kHidden; ++h)
        quantised->featureBiases[std::size_t(h)] =
            toInt16(p[FloatNetwork::kFeatureBiases + std::size_t(h)] * nnue::kQA, nnue::kMaxFeatureWeight);
    for (int h = 0; h < 2 * kHidden; ++h)
        quantised->outputWeights[std::size_t(h)] =
            toInt16(p[FloatNetwork::kOutputWeights + std::size_t(h)] * nnue::kQB, nnue::kMaxOutputWeight);
    quantised->outputBias = std::int32_t(std::lround(double(p[FloatNetwork::kOutputBias]) * nnue::kQA * nnue::kQB));
    quantised->scale = network.scale;
    return *quantised;
}

Agreement CompareQuantised(const FloatNetwork& floatNetwork, const nnue::Network& quantised, const Dataset& data,
                           std::size_t maxPositions) {
    Agreement agreement;
    auto accumulator = std::make_unique<nnue::Accumulator>();
    nnue::PieceSquare pieces[32];
    const std::size_t count = std::min(maxPositions, data.Size());
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const int sideToMove = data.sideToMove[i];
        std::size_t pieceCount = 0;
        // Back from the side to move's inputs to the board's colours and squares.
        for (std::uint32_t j = data.offsets[i]; j < data.offsets[i + 1]; ++j) {
            const int feature = data.features[j];
            const int relativeColour = feature / 384;
            const int square = sideToMove == nnue::kWhite ? feature % 64 : (feature % 64) ^ 56;
            pieces[pieceCount++] = {std::uint8_t(relativeColour == 0 ? sideToMove : sideToMove ^ 1),
                                    std::uint8_t(feature / 64 % 6), std::uint8_t(square)};
        }
        nnue::Refresh(quantised, std::span(pieces, pieceCount), *accumulator);
        const double engine = nnue::Evaluate(quantised, *accumulator, sideToMove);
        const double reference = std::clamp<double>(FloatEvaluate(floatNetwork, data, i), -nnue::kEvalLimit, nnue::kEvalLimit);
        const double difference = std::abs(engine - reference);
        total += difference;
        // A NaN difference must survive to the verdict, which std::max would drop.
        if (std::isnan(difference) || difference > agreement.maxAbsDifference) agreement.maxAbsDifference = difference;
    }
    agreement.positions = count;
    agreement.meanAbsDifference = count ? total / double(count) : 0.0;
    return agreement;
}

double FitK(const Dataset& data) {
    auto error = [&](double k) {
        double sum = 0.0;
        for (std::size_t i = 0; i < data.Size(); ++i) {
            const double difference = data.results[i] - Sigmoid(data.scores[i] / k);
            sum += difference * difference;
        }
        return sum;
    };
    // Golden-section search; the error is unimodal in k over any sensible range.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double low = 10.0, high = 2000.0;
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double errorA = error(a), errorB = error(b);
    while (high - low > 0.05) {
        if (errorA < errorB) {
            high = b;
            b = a;
            errorB = errorA;
            a = high - ratio * (high - low);
            errorA = error(a);
        } else {
            low = a;
            a = b;
            errorA = errorB;
            b = low + ratio * (high - low);
            errorB = error(b);
        }
    }
    return (low + high) / 2.0;
}

}  // namespace trainer
