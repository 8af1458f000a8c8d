/*
 * Trains the evaluation network in floating point and converts it into the engine's integer
 * network. LoadFile parses text lines or game records into a Dataset of PackedPosition entries,
 * each stored from the side to move's view, and SplitGames divides them by game into training and
 * validation sets. StartTraining or LoadCheckpoint yields a Checkpoint that Train advances batch
 * by batch with Adam-style moments. At each period Train reports the losses, keeps the network
 * with the lowest validation loss and saves the checkpoint. Quantise and CompareQuantised produce
 * the integer network and measure how far it drifts, and FitK finds the score scale that best
 * predicts results.
 */
#include "learning/trainer.h"

#include <algorithm>
#include <bit>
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

#include "board/attack_tables.h"
#include "board/piece.h"
#include "board/position.h"
#include "learning/game_record.h"

namespace trainer {

namespace {

// Strips spaces and tabs at the front. At the back it also strips line ends, so both getline's
// '\n' and a '\r' before it are removed.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Succeeds only when the whole trimmed text is one number: " 12 " passes, but "12x" fails.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    text = Trim(text);
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

// Handles lower-case letters only, so callers fold the case first. Pawn through king become types
// 0..5, and any other character gives -1.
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

// Mixes a 64-bit value into a well-spread one. The validation split and the per-pass shuffle seeds
// both use it, so each depends only on its inputs.
std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Runs work(thread, begin, end) over [0, count) split into contiguous parts, one per thread.
template <typename Work>
void ParallelFor(int threads, std::size_t count, const Work& work) {
    // Thread t takes [count * t / threads, count * (t + 1) / threads), so the parts cover
    // everything and differ in size by at most one. With count 10 and 3 threads the parts are
    // 0..3, 3..6 and 6..10. Thread 0 runs on the caller.
    threads = std::max(1, threads);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t, count * t / threads, count * (t + 1) / threads);
    work(0, std::size_t(0), count / threads);
    for (auto& thread : pool) thread.join();
}

// InitialNetwork clamps the hidden size to this and LoadCheckpoint rejects anything larger, so
// stack arrays of this size hold any layer.
constexpr int kMaxHidden = 1024;

// The first-layer sums of one position for both perspectives.
void Accumulate(const FloatNetwork& network, const std::uint16_t* features, int count, float* __restrict own,
                float* __restrict other) {
    // Both sums start at the shared feature biases. Each feature adds its own weight row to own
    // and its mirrored feature's row to other, so a single feature list gives both perspectives.
    // Feature f's row starts f * hidden floats into the parameters.
    const int hidden = network.hidden;
    const float* parameters = network.parameters.data();
    const float* biases = parameters + network.FeatureBiases();
    std::copy(biases, biases + hidden, own);
    std::copy(biases, biases + hidden, other);
    for (int j = 0; j < count; ++j) {
        const float* ownRow = parameters + std::size_t(features[j]) * std::size_t(hidden);
        const float* otherRow = parameters + std::size_t(nnue::MirrorFeature(features[j])) * std::size_t(hidden);
        for (int h = 0; h < hidden; ++h) {
            own[h] += ownRow[h];
            other[h] += otherRow[h];
        }
    }
}

// A clipped square: 0 below 0, 1 above 1, and x² in between, so 0.5 gives 0.25.
float Activate(float x) {
    const float clipped = std::clamp(x, 0.0f, 1.0f);
    return clipped * clipped;
}

float RawOutput(const FloatNetwork& network, int bucket, const float* own, const float* other) {
    const int hidden = network.hidden;
    // Each bucket owns 2 * hidden output weights: the first half for own, the second for other.
    // With hidden 256, bucket 2 starts 1024 floats into the output weights.
    const float* weights = network.parameters.data() + network.OutputWeights() + std::size_t(bucket) * 2 * hidden;
    float sum = 0.0f;
    for (int h = 0; h < hidden; ++h) sum += Activate(own[h]) * weights[h] + Activate(other[h]) * weights[hidden + h];
    // The result is unscaled; callers multiply it by network.scale to get centipawns.
    return sum + network.parameters[network.OutputBiases() + std::size_t(bucket)];
}

// Uses the piece count, which equals the feature count, so it matches the bucket
// AccumulateGradient picks.
int Bucket(const FloatNetwork& network, const Dataset& data, std::size_t index) {
    return nnue::OutputBucket(data.Pieces(index), network.buckets);
}

double Target(const Dataset& data, std::size_t index, const TrainOptions& options) {
    // Blends the game result with the score's win probability. Lambda 1 uses only results and
    // lambda 0 only scores. With lambda 0.5, result 1 and score 0 the target is 0.5 * 1 + 0.5 *
    // 0.5 = 0.75.
    return options.lambda * data.Result(index) + (1.0 - options.lambda) * Sigmoid(data.Score(index) / options.k);
}

double SampleLoss(double prediction, double target, double exponent) {
    // Exponent 2 gives squared error.
    return std::pow(std::abs(prediction - target), exponent);
}

// Adds one batch part's gradient (already divided by the batch size) into gradient and returns
// the part's summed loss.
double AccumulateGradient(const FloatNetwork& network, const Dataset& data, const TrainOptions& options,
                          const std::uint32_t* indices, std::size_t count, double batchScale,
                          std::vector<float>& gradient) {
    const int hidden = network.hidden;
    const float* parameters = network.parameters.data();
    float* g = gradient.data();
    // Stack buffers of kMaxHidden floats each. features holds 32 entries because Pack refuses
    // boards with more than 32 pieces.
    alignas(32) float own[kMaxHidden], other[kMaxHidden], ownDelta[kMaxHidden], otherDelta[kMaxHidden];
    std::uint16_t features[32];
    double lossSum = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t index = indices[n];
        const int featureCount = data.Features(index, features);
        const int bucket = nnue::OutputBucket(featureCount, network.buckets);
        const std::size_t outputOffset = network.OutputWeights() + std::size_t(bucket) * 2 * hidden;
        const float* outputWeights = parameters + outputOffset;
        Accumulate(network, features, featureCount, own, other);
        // The raw output is scaled to centipawns and squashed with the same k as the target, so
        // the loss compares win probabilities.
        const double centipawns = double(RawOutput(network, bucket, own, other)) * network.scale;
        const double prediction = Sigmoid(centipawns / options.k);
        const double target = Target(data, index, options);
        const double difference = prediction - target;
        lossSum += SampleLoss(prediction, target, options.lossExponent);
        // The derivative of |d|^p is p * |d|^(p-1) * sign(d), which is 2d for p = 2.
        const double lossSlope = options.lossExponent *
                                 std::pow(std::abs(difference), options.lossExponent - 1.0) *
                                 (difference < 0 ? -1.0 : 1.0);
        // The chain rule gives the sigmoid's slope p(1 - p), times scale (centipawns per raw
        // unit), times 1 / k. batchScale makes the summed gradient a batch mean.
        const float outputDelta = float(lossSlope * prediction * (1.0 - prediction) *
                                        network.scale / options.k * batchScale);

        g[network.OutputBiases() + std::size_t(bucket)] += outputDelta;
        float* outputGradient = g + outputOffset;
        for (int h = 0; h < hidden; ++h) {
            outputGradient[h] += outputDelta * Activate(own[h]);
            outputGradient[hidden + h] += outputDelta * Activate(other[h]);
            // The activation's slope is 2x strictly inside (0, 1) and zero where it clips. Each
            // hidden unit's delta uses the output weight of its own half.
            ownDelta[h] = (own[h] > 0.0f && own[h] < 1.0f) ? outputDelta * outputWeights[h] * 2.0f * own[h] : 0.0f;
            otherDelta[h] = (other[h] > 0.0f && other[h] < 1.0f)
                                ? outputDelta * outputWeights[hidden + h] * 2.0f * other[h]
                                : 0.0f;
        }
        float* biasGradient = g + network.FeatureBiases();
        // Both perspectives add the same feature biases, so these biases receive both deltas.
        for (int h = 0; h < hidden; ++h) biasGradient[h] += ownDelta[h] + otherDelta[h];
        for (int j = 0; j < featureCount; ++j) {
            float* ownRow = g + std::size_t(features[j]) * std::size_t(hidden);
            // Mirrors Accumulate: the mirrored feature's row received the other perspective's sum,
            // so it takes the other delta. Each thread writes only its own gradient vector.
            float* otherRow = g + std::size_t(nnue::MirrorFeature(features[j])) * std::size_t(hidden);
            for (int h = 0; h < hidden; ++h) ownRow[h] += ownDelta[h];
            for (int h = 0; h < hidden; ++h) otherRow[h] += otherDelta[h];
        }
    }
    return lossSum;
}

// The 4-bit code of each square, kEmpty where there is no piece.
constexpr std::uint8_t kEmpty = 15;

void Unpack(const PackedPosition& packed, std::uint8_t codes[64]) {
    // Codes 0..5 are the side to move's pieces and 6..11 the opponent's.
    std::fill(codes, codes + 64, kEmpty);
    int k = 0;
    // Pieces are stored two per byte in ascending square order: the k-th occupied square's code
    // sits in the low nibble when k is even and in the high nibble when k is odd. The third piece
    // (k = 2) is pieces[1]'s low nibble.
    for (std::uint64_t occupied = packed.occupancy; occupied; occupied &= occupied - 1, ++k)
        codes[std::countr_zero(occupied)] = std::uint8_t((packed.pieces[k >> 1] >> ((k & 1) * 4)) & 15);
}

// Inverse of Unpack. The nibbles are ORed in, so occupancy and the bytes are cleared first.
void PackBoard(const std::uint8_t codes[64], PackedPosition& packed) {
    packed.occupancy = 0;
    std::fill(std::begin(packed.pieces), std::end(packed.pieces), std::uint8_t(0));
    int k = 0;
    for (int square = 0; square < 64; ++square) {
        if (codes[square] == kEmpty) continue;
        packed.occupancy |= std::uint64_t(1) << square;
        packed.pieces[k >> 1] |= std::uint8_t(codes[square] << ((k & 1) * 4));
        ++k;
    }
}

constexpr char kCheckpointMagic[4] = {'Z', 'T', 'R', 'C'};
// LoadCheckpoint rejects any other version.
constexpr std::uint32_t kCheckpointVersion = 2;

FILE* OpenInput(const std::string& path, bool compressed, std::string& error) {
    if (!compressed) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) error = "cannot open " + path;
        return file;
    }
    // The path is placed inside single quotes on the shell command line, so a name that contains a
    // quote is refused.
    if (path.find('\'') != std::string::npos) {
        error = path + ": quote in file name";
        return nullptr;
    }
    FILE* file = popen(("xz -dc '" + path + "'").c_str(), "r");
    if (!file) error = "cannot open " + path;
    return file;
}

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Game ids continue after those already in data, so several files never share one. A new game
// starts when the FEN move number falls or White's result changes between consecutive lines: move
// numbers 30, 31, 5 start a new game at the third line.
bool LoadText(FILE* file, const std::string& path, Dataset& data, std::string& error) {
    std::uint32_t game = data.positions.empty() ? 0 : data.positions.back().game + 1;
    long previousMove = -1;
    int previousWhiteResult = -1;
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
        // When the FEN has no space, rfind gives npos and npos + 1 wraps to 0, so the whole FEN is
        // read as the number.
        ParseNumber(fen.substr(fen.rfind(' ') + 1), move);
        const std::size_t before = data.Size();
        if (!ParsePosition(line, data, game, error)) {
            error = path + ":" + std::to_string(lineNumber) + ": " + error;
            ok = false;
            break;
        }
        const PackedPosition& added = data.positions[before];
        // Results are stored from the side to move's view. Undoing the flip gives White's result,
        // so a change of mover between lines does not look like a new game.
        const int whiteResult = added.flipped ? kResultUnits - added.result : added.result;
        if (previousMove >= 0 && (move < previousMove || whiteResult != previousWhiteResult))
            data.positions[before].game = ++game;
        previousMove = move;
        previousWhiteResult = whiteResult;
    }
    std::free(buffer);
    return ok;
}

// Each game is replayed through ForEachKeptPosition. The keep callback builds a piece list from
// the Position's board and packs it with the current game id, which grows by one per fully
// replayed game. gameNumber counts from 1 for error messages.
bool LoadRecords(FILE* file, const std::string& path, Dataset& data, std::string& error) {
    if (!ReadGameRecordHeader(file)) {
        error = path + ": not a game record file";
        return false;
    }
    std::uint32_t game = data.positions.empty() ? 0 : data.positions.back().game + 1;
    GameRecord record;
    long gameNumber = 0;
    auto keep = [&](const Position& position, int score, double result) {
        nnue::PieceSquare pieces[32];
        int count = 0;
        // The count < 32 test keeps the loop within the pieces array.
        for (U64 occupied = position.occupied_bb; occupied && count < 32; occupied &= occupied - 1) {
            const int square = LowestSquare(occupied);
            const int code = position.board[square];
            // Subtracting 1 turns the engine's piece types (pawn 1) into the trainer's (pawn 0).
            pieces[count++] = {std::uint8_t(PieceColour[code]), std::uint8_t(PieceTypeOf[code] - 1), std::uint8_t(square)};
        }
        PackedPosition packed;
        Pack(pieces, count, position.turn == WHITECOLOR ? nnue::kWhite : nnue::kBlack, score, result, game, packed);
        data.positions.push_back(packed);
    };
    while (ReadGame(file, record, error)) {
        ++gameNumber;
        if (!ForEachKeptPosition(record, keep, error)) break;
        ++game;
    }
    // ReadGame stops at a clean end of file with an empty error, so only a damaged record or an
    // illegal move reaches this branch.
    if (!error.empty()) {
        error = path + ": game " + std::to_string(gameNumber) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace

// Each occupied bit is one piece.
int Dataset::Pieces(std::size_t i) const { return std::popcount(positions[i].occupancy); }

// A feature is code * 64 + square, in ascending square order as Unpack reads them. An own knight
// (code 1) on e4 (28) gives 92.
int Dataset::Features(std::size_t i, std::uint16_t* out) const {
    const PackedPosition& packed = positions[i];
    int k = 0;
    for (std::uint64_t occupied = packed.occupancy; occupied; occupied &= occupied - 1, ++k) {
        const int code = (packed.pieces[k >> 1] >> ((k & 1) * 4)) & 15;
        out[k] = std::uint16_t(code * 64 + std::countr_zero(occupied));
    }
    return k;
}

bool Pack(const nnue::PieceSquare* pieces, int count, int sideToMove, double whiteScore, double whiteResult,
          std::uint32_t game, PackedPosition& packed) {
    // More than 32 pieces would overflow the 16 bytes of nibbles; ParsePosition never passes more.
    if (count > 32) return false;
    std::uint8_t codes[64];
    std::fill(codes, codes + 64, kEmpty);
    for (int i = 0; i < count; ++i) {
        // Boards are stored from the side to move's view. For Black, ^56 mirrors the ranks and
        // colours swap, so a black knight on f6 (45) becomes an own knight on 45 ^ 56 = 21, f3.
        const int square = sideToMove == nnue::kWhite ? pieces[i].square : pieces[i].square ^ 56;
        codes[square] = std::uint8_t((pieces[i].colour == sideToMove ? 0 : 6) + pieces[i].type);
    }
    PackBoard(codes, packed);
    // The score and result flip with the board: the score is negated and the result becomes 1 - r.
    // The score is clamped to the int16 range and the result rounded to kResultUnits.
    const double score = sideToMove == nnue::kWhite ? whiteScore : -whiteScore;
    const double result = sideToMove == nnue::kWhite ? whiteResult : 1.0 - whiteResult;
    packed.score = std::int16_t(std::clamp<long>(std::lround(score), -32767, 32767));
    packed.result = std::uint8_t(std::lround(std::clamp(result, 0.0, 1.0) * kResultUnits));
    packed.flipped = sideToMove == nnue::kBlack;
    packed.game = game;
    return true;
}

// Appends a left-right mirror (square ^ 7, so a and h swap) of each of the first n positions,
// keeping the score, result and game id. Mirrors therefore fall on the same side of SplitGames as
// their originals, and no mirror is mirrored again.
void AddFileMirrors(Dataset& data) {
    const std::size_t n = data.Size();
    data.positions.reserve(2 * n);
    std::uint8_t codes[64], mirrored[64];
    for (std::size_t i = 0; i < n; ++i) {
        PackedPosition copy = data.positions[i];
        Unpack(copy, codes);
        for (int square = 0; square < 64; ++square) mirrored[square ^ 7] = codes[square];
        PackBoard(mirrored, copy);
        data.positions.push_back(copy);
    }
}

// Expects "FEN | score | result" with score and result from White's view. Only the placement field
// and the side to move of the FEN are read.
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

    nnue::PieceSquare pieces[32];
    int count = 0;
    int rank = 7, file = 0;
    for (char c : fen.substr(0, space)) {
        if (c == '/') {
            // A slash is accepted only after exactly eight files, and at most seven slashes fit.
            if (file != 8 || rank == 0) {
                error = "bad FEN placement";
                return false;
            }
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            // OR with 0x20 lower-cases ASCII letters; PieceType maps anything else to -1.
            const int type = PieceType(char(c | 0x20));
            if (type < 0 || file > 7 || count == 32) {
                error = "bad FEN placement";
                return false;
            }
            pieces[count++] = {std::uint8_t(c >= 'a' ? nnue::kBlack : nnue::kWhite), std::uint8_t(type),
                               std::uint8_t(rank * 8 + file)};
            ++file;
        }
        // Also catches digits that run past the h-file, such as "9" or "53".
        if (file > 8) {
            error = "bad FEN placement";
            return false;
        }
    }
    // The placement must end after exactly eight full ranks.
    if (rank != 0 || file != 8) {
        error = "bad FEN placement";
        return false;
    }
    PackedPosition packed;
    Pack(pieces, count, sideToMove, score, result, game, packed);
    data.positions.push_back(packed);
    return true;
}

bool LoadFile(const std::string& path, Dataset& data, std::string& error) {
    // The suffix alone picks the handling: ".zgr" and ".zgr.xz" are read as game records and
    // anything else as text, and ".xz" is decompressed.
    const bool compressed = EndsWith(path, ".xz");
    const bool records = EndsWith(path, ".zgr") || EndsWith(path, ".zgr.xz");
    FILE* file = OpenInput(path, compressed, error);
    if (!file) return false;
    bool ok = records ? LoadRecords(file, path, data, error) : LoadText(file, path, data, error);
    // Reading stops early on a bad line, so xz may still be writing: its exit status then says
    // nothing about the file.
    const int status = compressed ? pclose(file) : std::fclose(file);
    if (ok && status != 0) {
        error = path + ": " + (compressed ? "xz failed" : "read failed");
        ok = false;
    }
    return ok;
}

void SplitGames(Dataset& all, double validationFraction, std::uint64_t seed, Dataset& train, Dataset& validation) {
    // A position is held out when its game id hashes to at most fraction * 2^64. A game's
    // positions therefore all land on the same side, and the split depends only on the seed and
    // the game ids: a fraction of 0.1 holds out about a tenth of the games.
    const auto threshold = std::uint64_t(std::clamp(validationFraction, 0.0, 1.0) * 18446744073709551615.0);
    for (const PackedPosition& position : all.positions) {
        const bool heldOut = validationFraction > 0.0 && SplitMix(seed ^ (std::uint64_t(position.game) << 20)) <= threshold;
        (heldOut ? validation : train).positions.push_back(position);
    }
    // Emptying the source frees its memory now that every position has been copied to one side.
    all.positions = {};
}

// Parameters run as feature weights, feature biases, output weights, then output biases. Feature
// weights are drawn uniformly from ±0.15 and output weights from ±0.06, while both bias blocks
// stay zero.
FloatNetwork InitialNetwork(std::uint64_t seed, int scale, int hidden, int buckets) {
    FloatNetwork network;
    network.hidden = std::clamp(hidden, 1, kMaxHidden);
    network.buckets = std::max(1, buckets);
    network.scale = scale;
    network.parameters.assign(network.Size(), 0.0f);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> feature(-0.15f, 0.15f);
    std::uniform_real_distribution<float> output(-0.06f, 0.06f);
    for (std::size_t i = 0; i < network.FeatureBiases(); ++i) network.parameters[i] = feature(random);
    for (std::size_t i = network.OutputWeights(); i < network.OutputBiases(); ++i) network.parameters[i] = output(random);
    return network;
}

// The same forward pass as training; returns centipawns from the side to move's view.
float FloatEvaluate(const FloatNetwork& network, const Dataset& data, std::size_t index) {
    alignas(32) float own[kMaxHidden], other[kMaxHidden];
    std::uint16_t features[32];
    const int count = data.Features(index, features);
    Accumulate(network, features, count, own, other);
    return RawOutput(network, Bucket(network, data, index), own, other) * float(network.scale);
}

// Progress is the share of total seen, capped at 1. The cosine schedule falls from learningRate at
// 0 to learningRate * finalRateFactor at 1, with progress 0.5 landing midway. Otherwise each drop
// point reached multiplies by gamma: rate 0.001, drops {0.5, 0.8}, gamma 0.1 and progress 0.9 give
// 0.00001.
double LearningRate(const TrainOptions& options, std::uint64_t seen, std::uint64_t total) {
    const double progress = total ? std::min(1.0, double(seen) / double(total)) : 1.0;
    if (options.schedule == Schedule::Cosine) {
        const double final = options.learningRate * options.finalRateFactor;
        return final + 0.5 * (options.learningRate - final) * (1.0 + std::cos(3.14159265358979323846 * progress));
    }
    double rate = options.learningRate;
    for (double drop : options.learningRateDrops)
        if (progress >= drop) rate *= options.learningRateGamma;
    return rate;
}

double MeanLoss(const FloatNetwork& network, const Dataset& data, const TrainOptions& options) {
    if (data.Size() == 0) return 0.0;
    // One partial sum per thread, and each slot is written only by its own thread.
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

// The whole dataset runs on one thread with scale 1/N, which gives the gradient of the mean loss
// that MeanLoss reports.
std::vector<float> MeanLossGradient(const FloatNetwork& network, const Dataset& data, const TrainOptions& options) {
    std::vector<float> gradient(network.Size(), 0.0f);
    std::vector<std::uint32_t> all(data.Size());
    std::iota(all.begin(), all.end(), 0u);
    if (!all.empty()) AccumulateGradient(network, data, options, all.data(), all.size(), 1.0 / double(all.size()), gradient);
    return gradient;
}

// best starts as the initial network and both moments start at zero, with counters at their
// defaults.
Checkpoint StartTraining(const FloatNetwork& initial) {
    Checkpoint state;
    state.network = initial;
    state.best = initial;
    state.firstMoment.assign(initial.Size(), 0.0f);
    state.secondMoment.assign(initial.Size(), 0.0f);
    return state;
}

TrainResult Train(Checkpoint& state, const Dataset& train, const Dataset& validation,
                  const TrainOptions& options, const std::function<void(const PeriodReport&)>& onPeriod) {
    using Clock = std::chrono::steady_clock;
    const int threads = std::max(1, options.threads);
    const std::size_t batchSize = std::max<std::size_t>(1, options.batchSize);
    constexpr double kBeta1 = 0.9, kBeta2 = 0.999, kEpsilon = 1e-8;
    const std::uint64_t size = train.Size();
    // A zero positions option means one pass over the training set, and a zero period means one
    // report per pass.
    const std::uint64_t total = options.positions ? options.positions : size;
    const std::uint64_t period = options.period ? options.period : std::max<std::uint64_t>(1, size);
    const std::size_t parameterCount = state.network.Size();
    const std::size_t outputBiases = state.network.OutputBiases();

    std::vector<std::vector<float>> gradients(std::size_t(threads), std::vector<float>(parameterCount, 0.0f));
    std::vector<double> lossSums(std::size_t(threads), 0.0);
    std::vector<std::uint32_t> order(size);
    // All ones matches no pass, so the first batch always draws a shuffle.
    std::uint64_t orderPass = ~std::uint64_t(0);
    TrainResult result;

    auto periodStart = Clock::now();
    double periodLoss = 0.0, trainSeconds = 0.0;
    std::uint64_t periodPositions = 0;
    while (size > 0 && state.positionsSeen < total) {
        // Every pass has its own shuffle, drawn from the seed and the pass number alone, so a
        // resumed run takes the same batches as one that never stopped.
        const std::uint64_t pass = state.positionsSeen / size, offset = state.positionsSeen % size;
        if (pass != orderPass) {
            std::iota(order.begin(), order.end(), 0u);
            std::mt19937_64 random(SplitMix(options.seed) ^ SplitMix(pass + 1));
            std::shuffle(order.begin(), order.end(), random);
            orderPass = pass;
        }
        // A batch ends at the end of a pass and at total, so it never spans two shuffles. With
        // size 1000, batch 300 and 900 seen, the count is 100.
        const std::size_t count = std::size_t(std::min<std::uint64_t>({batchSize, size - offset, total - state.positionsSeen}));
        const double rate = LearningRate(options, state.positionsSeen, total);
        const auto batchStart = Clock::now();
        ParallelFor(threads, count, [&](int thread, std::size_t begin, std::size_t end) {
            auto& gradient = gradients[std::size_t(thread)];
            std::fill(gradient.begin(), gradient.end(), 0.0f);
            lossSums[std::size_t(thread)] = AccumulateGradient(state.network, train, options,
                                                               order.data() + offset + begin, end - begin,
                                                               1.0 / double(count), gradient);
        });
        for (int t = 0; t < threads; ++t) periodLoss += lossSums[std::size_t(t)];

        ++state.step;
        // Bias corrections: at step 1 they are 0.1 and 0.001, so stepSize is rate * sqrt(0.001) /
        // 0.1, about 0.316 times the rate.
        const double correction1 = 1.0 - std::pow(kBeta1, double(state.step));
        const double correction2 = 1.0 - std::pow(kBeta2, double(state.step));
        const float stepSize = float(rate * std::sqrt(correction2) / correction1);
        float* parameters = state.network.parameters.data();
        float* m = state.firstMoment.data();
        float* v = state.secondMoment.data();
        for (std::size_t i = 0; i < parameterCount; ++i) {
            // Each thread's gradient is already scaled by 1/count, so their sum is the batch mean.
            float g = gradients[0][i];
            for (int t = 1; t < threads; ++t) g += gradients[std::size_t(t)][i];
            m[i] = float(kBeta1) * m[i] + float(1.0 - kBeta1) * g;
            v[i] = float(kBeta2) * v[i] + float(1.0 - kBeta2) * g * g;
            float updated = parameters[i] - stepSize * m[i] / (std::sqrt(v[i]) + float(kEpsilon));
            // The output biases are int32 after quantisation; everything else must fit the
            // int16 ranges the evaluation relies on.
            if (i < outputBiases) updated = std::clamp(updated, -nnue::kWeightClip, nnue::kWeightClip);
            parameters[i] = updated;
        }
        state.positionsSeen += count;
        periodPositions += count;
        trainSeconds += std::chrono::duration<double>(Clock::now() - batchStart).count();

        // Reports only once the seen count crosses a new period boundary, or at the end. With
        // period 1000, 2500 seen and periodsDone 1, period 2 is reported.
        if (state.positionsSeen / period <= std::uint64_t(state.periodsDone) && state.positionsSeen < total) continue;
        PeriodReport report;
        // The max keeps the period number rising even when a final short stretch completes no full
        // period.
        report.period = std::max(state.periodsDone + 1, int(state.positionsSeen / period));
        report.positionsSeen = state.positionsSeen;
        report.learningRate = LearningRate(options, state.positionsSeen, total);
        // periodLoss sums losses per position, so dividing gives the mean over this period's
        // positions.
        report.trainLoss = periodLoss / double(periodPositions);
        // Without validation data, the training loss picks the best network.
        report.validationLoss = validation.Size() ? MeanLoss(state.network, validation, options) : report.trainLoss;
        report.positionsPerSecond = trainSeconds > 0 ? double(periodPositions) / trainSeconds : 0.0;
        report.seconds = std::chrono::duration<double>(Clock::now() - periodStart).count();

        state.periodsDone = report.period;
        // A bestPeriod of 0 means no report yet, so the first report always becomes the best.
        if (state.bestPeriod == 0 || report.validationLoss < state.bestValidationLoss) {
            state.best = state.network;
            state.bestPeriod = report.period;
            state.bestValidationLoss = report.validationLoss;
        }
        result.periods.push_back(report);
        if (!options.checkpointPath.empty()) {
            std::string error;
            // A failed save only warns, and training goes on.
            if (!SaveCheckpoint(options.checkpointPath, state, error)) std::fprintf(stderr, "warning: %s\n", error.c_str());
        }
        if (onPeriod) onPeriod(report);
        periodStart = Clock::now();
        periodLoss = trainSeconds = 0.0;
        periodPositions = 0;
    }
    result.best = state.best;
    result.bestPeriod = state.bestPeriod;
    result.bestValidationLoss = state.bestValidationLoss;
    return result;
}

// Layout, in native byte order: magic; four u32 (version, hidden, buckets, scale); four int64
// counters; the double best loss; then four float arrays of Size() each: network, best, first
// moment, second moment.
bool SaveCheckpoint(const std::string& path, const Checkpoint& checkpoint, std::string& error) {
    // Written beside the target and renamed, so a stop mid-write keeps the previous checkpoint.
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        const FloatNetwork& network = checkpoint.network;
        const std::uint32_t header[4] = {kCheckpointVersion, std::uint32_t(network.hidden), std::uint32_t(network.buckets),
                                         std::uint32_t(network.scale)};
        const std::int64_t counters[4] = {std::int64_t(checkpoint.step), std::int64_t(checkpoint.positionsSeen),
                                          checkpoint.periodsDone, checkpoint.bestPeriod};
        file.write(kCheckpointMagic, 4);
        file.write(reinterpret_cast<const char*>(header), sizeof header);
        file.write(reinterpret_cast<const char*>(counters), sizeof counters);
        file.write(reinterpret_cast<const char*>(&checkpoint.bestValidationLoss), sizeof(double));
        for (const std::vector<float>* array : {&checkpoint.network.parameters, &checkpoint.best.parameters,
                                                &checkpoint.firstMoment, &checkpoint.secondMoment})
            file.write(reinterpret_cast<const char*>(array->data()), std::streamsize(network.Size() * sizeof(float)));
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
    std::uint32_t header[4] = {};
    std::int64_t counters[4] = {};
    double bestLoss = 0.0;
    file.read(magic, 4);
    file.read(reinterpret_cast<char*>(header), sizeof header);
    file.read(reinterpret_cast<char*>(counters), sizeof counters);
    file.read(reinterpret_cast<char*>(&bestLoss), sizeof bestLoss);
    // The header is checked before any array is sized: hidden must be 1..kMaxHidden and buckets
    // 1..64.
    if (!file || std::memcmp(magic, kCheckpointMagic, 4) != 0 || header[0] != kCheckpointVersion ||
        header[1] < 1 || header[1] > std::uint32_t(kMaxHidden) || header[2] < 1 || header[2] > 64) {
        error = path + ": not a checkpoint of this trainer";
        return false;
    }
    FloatNetwork shape;
    shape.hidden = int(header[1]);
    shape.buckets = int(header[2]);
    shape.scale = int(header[3]);
    shape.parameters.assign(shape.Size(), 0.0f);
    // Reads into a fresh Checkpoint and assigns it only after every read succeeds, so a failure
    // leaves the caller's checkpoint unchanged.
    Checkpoint loaded = StartTraining(shape);
    loaded.step = std::uint64_t(counters[0]);
    loaded.positionsSeen = std::uint64_t(counters[1]);
    loaded.periodsDone = int(counters[2]);
    loaded.bestPeriod = int(counters[3]);
    loaded.bestValidationLoss = bestLoss;
    for (std::vector<float>* array : {&loaded.network.parameters, &loaded.best.parameters, &loaded.firstMoment,
                                      &loaded.secondMoment})
        file.read(reinterpret_cast<char*>(array->data()), std::streamsize(shape.Size() * sizeof(float)));
    if (!file) {
        error = path + ": checkpoint truncated";
        return false;
    }
    checkpoint = std::move(loaded);
    return true;
}

// Feature weights and biases are multiplied by kQA and output weights by kQB, then rounded and
// clamped to their int16 limits. Output biases take both factors and go to int32.
std::unique_ptr<nnue::Network> Quantise(const FloatNetwork& network) {
    auto quantised = std::make_unique<nnue::Network>();
    quantised->featureWeights.fill(0);
    quantised->featureBiases.fill(0);
    quantised->outputWeights.fill(0);
    quantised->outputBiases.fill(0);
    const float* p = network.parameters.data();
    auto toInt16 = [](double value, int limit) {
        return std::int16_t(std::clamp<long>(std::lround(value), -limit, limit));
    };
    for (std::size_t i = 0; i < network.FeatureBiases(); ++i)
        quantised->featureWeights[i] = toInt16(p[i] * nnue::kQA, nnue::kMaxFeatureWeight);
    for (int h = 0; h < network.hidden; ++h)
        quantised->featureBiases[std::size_t(h)] =
            toInt16(p[network.FeatureBiases() + std::size_t(h)] * nnue::kQA, nnue::kMaxFeatureWeight);
    for (std::size_t i = 0; i < network.OutputBiases() - network.OutputWeights(); ++i)
        quantised->outputWeights[i] = toInt16(p[network.OutputWeights() + i] * nnue::kQB, nnue::kMaxOutputWeight);
    for (int b = 0; b < network.buckets; ++b)
        quantised->outputBiases[std::size_t(b)] = std::int32_t(
            std::clamp<double>(std::round(double(p[network.OutputBiases() + std::size_t(b)]) * nnue::kQA * nnue::kQB),
                               -2147483647.0, 2147483647.0));
    quantised->hidden = network.hidden;
    quantised->buckets = network.buckets;
    quantised->scale = network.scale;
    return quantised;
}

Agreement CompareQuantised(const FloatNetwork& floatNetwork, const nnue::Network& quantised, const Dataset& data,
                           std::size_t maxPositions) {
    Agreement agreement;
    auto accumulator = std::make_unique<nnue::Accumulator>();
    std::uint16_t features[32];
    nnue::PieceSquare pieces[32];
    const std::size_t count = std::min(maxPositions, data.Size());
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // The packed board is the side to move's view, so it reads as a board with White to move
        // that scores the same.
        const int pieceCount = data.Features(i, features);
        for (int j = 0; j < pieceCount; ++j)
            pieces[j] = {std::uint8_t(features[j] / 384), std::uint8_t(features[j] / 64 % 6), std::uint8_t(features[j] % 64)};
        nnue::Refresh(quantised, std::span(pieces, std::size_t(pieceCount)), *accumulator);
        const double engine = nnue::Evaluate(quantised, *accumulator, nnue::kWhite, pieceCount);
        // The float result is clamped to the engine's evaluation limit before comparing.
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

// Finds the k that minimises the squared error between results and sigmoid(score / k), searching
// 10..2000 until the interval is narrower than 0.05. Each step reuses one of the two earlier error
// values, so it costs one new pass over the data.
double FitK(const Dataset& data) {
    auto error = [&](double k) {
        double sum = 0.0;
        for (std::size_t i = 0; i < data.Size(); ++i) {
            const double difference = data.Result(i) - Sigmoid(data.Score(i) / k);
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
