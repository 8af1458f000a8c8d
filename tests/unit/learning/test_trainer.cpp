#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "learning/game_record.h"
#include "learning/trainer.h"
#include "test_support.h"

namespace {

// Varied positions with scores far apart, so fitting them needs the network to tell them apart.
const char* const kLines[] = {
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 | 30 | 0.5",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2 | 40 | 0.5",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 | 25 | 1.0",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 | 150 | 1.0",
    "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1 | -150 | 0.0",
    "3qk3/8/8/8/8/8/8/4K3 w - - 0 1 | -900 | 0.0",
    "4k3/8/8/8/8/8/8/3QK3 b - - 0 1 | 900 | 1.0",
    "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w KQkq - 0 1 | 0 | 0.5",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 | 480 | 1.0",
    "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1 | -480 | 0.0",
    "8/8/4k3/8/8/4K3/8/8 w - - 0 1 | 0 | 0.5",
    "2kr4/ppp5/8/8/8/8/5PPP/6K1 w - - 0 1 | -320 | 0.0",
};

trainer::Dataset TinyDataset() {
    trainer::Dataset data;
    std::string error;
    std::uint32_t game = 0;
    for (const char* line : kLines) EXPECT_TRUE(trainer::ParsePosition(line, data, game++, error)) << line << ": " << error;
    return data;
}

// The side to move's inputs of position i, sorted.
std::vector<std::uint16_t> Features(const trainer::Dataset& data, std::size_t i) {
    std::uint16_t buffer[32];
    std::vector<std::uint16_t> features(buffer, buffer + data.Features(i, buffer));
    std::sort(features.begin(), features.end());
    return features;
}

std::vector<std::uint32_t> Games(const trainer::Dataset& data) {
    std::vector<std::uint32_t> games;
    for (std::size_t i = 0; i < data.Size(); ++i) games.push_back(data.Game(i));
    return games;
}

trainer::TrainOptions TinyOptions() {
    trainer::TrainOptions options;
    options.lambda = 0.0;  // targets from the scores alone, so a perfect fit has zero loss
    options.positions = 300 * std::size(kLines);
    options.batchSize = 4;
    options.learningRate = 3e-3;
    options.threads = 2;
    options.seed = 5;
    return options;
}

TEST(Trainer, ParsedPositionsAreInTheSideToMovesView) {
    trainer::Dataset data;
    std::string error;
    // The same position twice: as given with White to move, and colour-flipped with Black to move.
    ASSERT_TRUE(trainer::ParsePosition("4k3/8/8/8/8/8/4P3/3QK3 w - - 0 1 | 850 | 1.0", data, 0, error)) << error;
    ASSERT_TRUE(trainer::ParsePosition("3qk3/4p3/8/8/8/8/8/4K3 b - - 0 1 | -850 | 0.0", data, 1, error)) << error;
    ASSERT_EQ(data.Size(), 2u);
    EXPECT_EQ(data.Score(0), 850.0f);
    EXPECT_EQ(data.Result(0), 1.0f);
    EXPECT_EQ(data.Score(1), 850.0f);
    EXPECT_EQ(data.Result(1), 1.0f);
    EXPECT_EQ(Features(data, 0), Features(data, 1));
    EXPECT_EQ(Features(data, 0).size(), 4u);

    const char* const bad[] = {
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 | 150",              // no result
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 | abc | 1.0",        // score not a number
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 | 150 | 2.0",        // result out of range
        "4k3/8/8/8/8/8/4P3/4K3 x - - 0 1 | 150 | 1.0",        // no side to move
        "4k3/8/8/8/8/8/4P3/4K4 w - - 0 1 | 150 | 1.0",        // rank too long
        "4k3/8/8/8/8/8/4P3 w - - 0 1 | 150 | 1.0",            // too few ranks
        "4k3/8/8/8/8/8/4X3/4K3 w - - 0 1 | 150 | 1.0",        // unknown piece
    };
    for (const char* line : bad) {
        error.clear();
        EXPECT_FALSE(trainer::ParsePosition(line, data, 2, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    EXPECT_EQ(data.Size(), 2u) << "a rejected line must add nothing";
}

TEST(Trainer, FilesAreReadPlainAndCompressedWithGamesSeparated) {
    const std::string path = ::testing::TempDir() + "zem_trainer_games.txt";
    {
        std::ofstream file(path);
        file << "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 | 25 | 1.0\n"
                "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPPBPPP/RNBQK2R b KQkq - 3 3 | 20 | 1.0\n"
                "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2 | 40 | 1.0\n"
                "4k3/8/8/8/8/8/4P3/4K3 w - - 0 60 | 150 | 0.5\n";
    }
    ASSERT_EQ(std::system(("xz -kf '" + path + "'").c_str()), 0);
    for (const std::string& name : {path, path + ".xz"}) {
        trainer::Dataset data;
        std::string error;
        ASSERT_TRUE(trainer::LoadFile(name, data, error)) << error;
        ASSERT_EQ(data.Size(), 4u) << name;
        // The move number falls before the third line and the result changes before the fourth.
        EXPECT_EQ(Games(data), (std::vector<std::uint32_t>{0, 0, 1, 2})) << name;
        EXPECT_EQ(data.Score(1), -20.0f);
    }
    trainer::Dataset data;
    std::string error;
    EXPECT_FALSE(trainer::LoadFile(path + ".missing.xz", data, error));
    EXPECT_FALSE(error.empty());
    std::remove(path.c_str());
    std::remove((path + ".xz").c_str());
}

// A number the loss cannot use is a malformed line like any other: the load stops there and
// names the file and line.
TEST(Trainer, NonFiniteOrOutOfRangeNumbersStopTheLoadAtTheirLine) {
    const std::string path = ::testing::TempDir() + "zem_trainer_numbers.txt";
    const char* const bad[] = {"nan | 0.5", "inf | 1.0", "-inf | 0.0", "10 | nan", "10 | inf", "10 | 1.5", "10 | -0.5"};
    for (const char* numbers : bad) {
        {
            std::ofstream file(path);
            file << "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 | 150 | 1.0\n"
                 << "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1 | " << numbers << "\n";
        }
        trainer::Dataset data;
        std::string error;
        EXPECT_FALSE(trainer::LoadFile(path, data, error)) << numbers;
        EXPECT_EQ(error.rfind(path + ":2: bad ", 0), 0u) << numbers << ": " << error;
    }
    std::remove(path.c_str());
}

// Game records are read straight into training positions, the same ones their text conversion
// gives, compressed or not; the load-time filters drop the capture and the position in check.
TEST(Trainer, RecordsAndTheirTextConversionGiveTheSamePositions) {
    EnsureEngineTables();
    auto game = [](const char* fen, int openingPlies, std::vector<const char*> moves, int result) {
        GameRecord record;
        record.start_fen = fen;
        record.opening_plies = openingPlies;
        int score = 30;
        for (const char* move : moves) {
            const std::string t = move;
            const int from = (t[0] - 'a') + 8 * (t[1] - '1'), to = (t[2] - 'a') + 8 * (t[3] - '1');
            record.plies.push_back({std::uint16_t(from | (to << 6)), std::int16_t(score)});
            score = -score - 7;
        }
        record.result = result;
        return record;
    };
    const std::string path = ::testing::TempDir() + "zem_trainer_records.zgr";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        WriteGameRecordHeader(file);
        // d4xe5 is a capture; after Bb4+ White is in check.
        WriteGame(file, game("rnbqkbnr/pppp1ppp/8/4p3/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2", 18,
                             {"g1f3", "b8c6", "d4e5", "f8b4", "c2c3", "g8f6"}, 2));
        WriteGame(file, game("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 20, {"e8d7", "e1d1", "d7c6", "d1c2"}, 1));
        std::fclose(file);
    }
    ASSERT_EQ(std::system(("xz -kf '" + path + "'").c_str()), 0);
    std::string error;
    ASSERT_EQ(ConvertGames(path, path + ".txt", error), 8) << error;

    trainer::Dataset fromText;
    ASSERT_TRUE(trainer::LoadFile(path + ".txt", fromText, error)) << error;
    for (const std::string& name : {path, path + ".xz"}) {
        trainer::Dataset fromRecords;
        ASSERT_TRUE(trainer::LoadFile(name, fromRecords, error)) << error;
        ASSERT_EQ(fromRecords.Size(), fromText.Size()) << name;
        for (std::size_t i = 0; i < fromText.Size(); ++i) {
            SCOPED_TRACE(name + " position " + std::to_string(i));
            const trainer::PackedPosition &a = fromRecords.positions[i], &b = fromText.positions[i];
            EXPECT_EQ(a.occupancy, b.occupancy);
            EXPECT_TRUE(std::equal(std::begin(a.pieces), std::end(a.pieces), std::begin(b.pieces)));
            EXPECT_EQ(a.score, b.score);
            EXPECT_EQ(a.result, b.result);
            EXPECT_EQ(a.flipped, b.flipped);
            EXPECT_EQ(a.game, b.game);
        }
    }
    // Side to move's view: Black's first kept move of the first game (Nc6 after Nf3) scored
    // -37 for Black, who lost.
    EXPECT_EQ(fromText.Score(1), -37.0f);
    EXPECT_EQ(fromText.Result(1), 0.0f);
    EXPECT_EQ(Games(fromText), (std::vector<std::uint32_t>{0, 0, 0, 0, 1, 1, 1, 1}));

    // A damaged record names the file and the game.
    {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        WriteGame(file, game("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 20, {"e1e3"}, 1));
        std::fclose(file);
    }
    trainer::Dataset damaged;
    EXPECT_FALSE(trainer::LoadFile(path, damaged, error));
    EXPECT_EQ(error.rfind(path + ": game 3: illegal move e1e3", 0), 0u) << error;
    for (const std::string& name : {path, path + ".xz", path + ".txt"}) std::remove(name.c_str());
}

// The rate follows the positions seen over the whole run, however many passes it makes.
TEST(Trainer, LearningRateFollowsThePositionsSeen) {
    trainer::TrainOptions options;
    options.learningRate = 1e-3;
    options.finalRateFactor = 0.01;
    options.learningRateDrops = {0.5, 0.8};
    options.learningRateGamma = 0.1;
    struct Case {
        trainer::Schedule schedule;
        std::uint64_t seen;
        double rate;
    };
    const std::uint64_t total = 4'000'000'000;  // many passes over any data set here
    const Case cases[] = {
        {trainer::Schedule::Cosine, 0, 1e-3},
        {trainer::Schedule::Cosine, total / 2, 0.5 * (1e-3 + 1e-5)},
        {trainer::Schedule::Cosine, total, 1e-5},
        {trainer::Schedule::Steps, total / 2 - 1, 1e-3},
        {trainer::Schedule::Steps, total / 2, 1e-4},
        {trainer::Schedule::Steps, total / 10 * 9, 1e-5},
    };
    for (const Case& c : cases) {
        options.schedule = c.schedule;
        EXPECT_NEAR(trainer::LearningRate(options, c.seen, total), c.rate, 1e-12) << c.seen;
    }
    options.schedule = trainer::Schedule::Cosine;
    EXPECT_GT(trainer::LearningRate(options, total / 4, total), trainer::LearningRate(options, total / 4 + 1000000, total));
}

TEST(Trainer, ValidationFractionHoldsOutWholeGames) {
    trainer::Dataset all;
    std::string error;
    for (std::uint32_t game = 0; game < 400; ++game)
        for (int ply = 0; ply < 3; ++ply)
            ASSERT_TRUE(trainer::ParsePosition(kLines[(game + ply) % std::size(kLines)], all, game, error)) << error;
    trainer::Dataset train, validation;
    const std::size_t total = all.Size();
    trainer::SplitGames(all, 0.25, 42, train, validation);
    EXPECT_EQ(train.Size() + validation.Size(), total);
    EXPECT_EQ(all.Size(), 0u);
    std::vector<int> side(400, -1);
    for (const auto* part : {&train, &validation})
        for (std::uint32_t game : Games(*part)) {
            const int which = part == &train ? 0 : 1;
            EXPECT_TRUE(side[game] == -1 || side[game] == which) << "game " << game << " is split";
            side[game] = which;
        }
    const double heldOut = double(std::count(side.begin(), side.end(), 1)) / 400.0;
    EXPECT_GT(heldOut, 0.18);
    EXPECT_LT(heldOut, 0.32);
}

void OverfitAndExport(int hidden, int buckets) {
    const trainer::Dataset data = TinyDataset();
    const trainer::TrainOptions options = TinyOptions();
    trainer::Checkpoint state = trainer::StartTraining(trainer::InitialNetwork(options.seed, 100, hidden, buckets));
    const double initialLoss = trainer::MeanLoss(state.network, data, options);
    const trainer::TrainResult result = trainer::Train(state, data, trainer::Dataset{}, options);
    const double finalLoss = trainer::MeanLoss(result.best, data, options);
    EXPECT_LT(finalLoss, initialLoss / 100) << initialLoss << " -> " << finalLoss;
    EXPECT_LT(finalLoss, 1e-4);
    // Judged as win probabilities: near +-900 cp the loss barely tells 600 from 900.
    for (std::size_t i = 0; i < data.Size(); ++i)
        EXPECT_NEAR(1 / (1 + std::exp(-trainer::FloatEvaluate(result.best, data, i) / options.k)),
                    1 / (1 + std::exp(-data.Score(i) / options.k)), 0.01)
            << kLines[i];

    const auto bytes = nnue::WriteNetwork(*trainer::Quantise(result.best));
    EXPECT_EQ(bytes.size(), nnue::FileSize(hidden, buckets));
    auto reread = std::make_unique<nnue::Network>();
    std::string error;
    ASSERT_TRUE(nnue::ReadNetwork(bytes, *reread, error)) << error;
    EXPECT_EQ(reread->hidden, hidden);
    EXPECT_EQ(reread->buckets, buckets);
    const trainer::Agreement agreement = trainer::CompareQuantised(result.best, *reread, data, data.Size());
    EXPECT_EQ(agreement.positions, data.Size());
    // Overfitting drives the weights to their limits, where rounding costs most; a wrong scale or
    // layout in the export would be off by hundreds.
    EXPECT_LT(agreement.meanAbsDifference, 8.0);
    EXPECT_LT(agreement.maxAbsDifference, 15.0);

    // With every weight on the quantisation grid the two differ by integer truncation alone.
    trainer::FloatNetwork snapped = result.best;
    auto snap = [&](std::size_t begin, std::size_t end, double unit) {
        for (std::size_t i = begin; i < end; ++i)
            snapped.parameters[i] = float(std::round(snapped.parameters[i] * unit) / unit);
    };
    snap(0, snapped.OutputWeights(), nnue::kQA);
    snap(snapped.OutputWeights(), snapped.OutputBiases(), nnue::kQB);
    snap(snapped.OutputBiases(), snapped.Size(), double(nnue::kQA) * nnue::kQB);
    const trainer::Agreement exact = trainer::CompareQuantised(snapped, *trainer::Quantise(snapped), data, data.Size());
    EXPECT_LT(exact.maxAbsDifference, 1.1);
}

// Both layouts: the narrow one without buckets, the wide one with 8, whose output layers the
// tiny set's piece counts (2 to 32) spread over.
TEST(Trainer, OverfitsATinySetAndTheQuantisedNetworkAgrees) {
    for (const auto& [hidden, buckets] : {std::pair{nnue::kHidden, 1}, std::pair{nnue::kWideHidden, 8}}) {
        SCOPED_TRACE("hidden " + std::to_string(hidden) + ", " + std::to_string(buckets) + " buckets");
        OverfitAndExport(hidden, buckets);
    }
}

// The export check passes a close quantisation and fails one that is far off or not a number.
TEST(Trainer, QuantisationCheckFailsOnNaN) {
    const trainer::Dataset data = TinyDataset();
    const trainer::FloatNetwork network = trainer::InitialNetwork(3, 100);
    const auto quantised = trainer::Quantise(network);
    EXPECT_TRUE(trainer::CompareQuantised(network, *quantised, data, data.Size()).Within(5.0, 100.0));

    trainer::FloatNetwork broken = network;
    broken.parameters[broken.OutputBiases()] = std::nanf("");
    const trainer::Agreement agreement = trainer::CompareQuantised(broken, *quantised, data, data.Size());
    EXPECT_TRUE(std::isnan(agreement.maxAbsDifference));
    EXPECT_FALSE(agreement.Within(5.0, 100.0));
    broken.parameters[broken.OutputBiases()] = 50.0f;
    EXPECT_FALSE(trainer::CompareQuantised(broken, *quantised, data, data.Size()).Within(5.0, 100.0));
}

TEST(Trainer, GradientMatchesFiniteDifferences) {
    const trainer::Dataset data = TinyDataset();
    trainer::TrainOptions options = TinyOptions();
    options.lambda = 0.3;
    // The second layout checks the output layer of the bucket of 32 pieces, which three of the
    // tiny set's positions use.
    for (const auto& [exponent, buckets] : {std::pair{2.0, 1}, std::pair{2.6, 1}, std::pair{2.0, 8}}) {
        options.lossExponent = exponent;
        trainer::FloatNetwork network = trainer::InitialNetwork(9, 100, nnue::kHidden, buckets);
        const std::size_t bucket = std::size_t(nnue::OutputBucket(32, buckets));
        const std::size_t outputWeights = network.OutputWeights() + bucket * 2 * nnue::kHidden;
        const std::vector<float> gradient = trainer::MeanLossGradient(network, data, options);
        // Some of every kind of parameter: inputs of both perspectives (the side to move's king on
        // e1, the other side's king on e8 seen from White), first-layer biases, output weights
        // of both halves, and the output bias.
        const int h = 3;
        const std::size_t ownKing = std::size_t(5 * 64 + 4) * nnue::kHidden + h;
        const std::size_t otherKing = std::size_t(384 + 5 * 64 + 60) * nnue::kHidden + h;
        const std::size_t checked[] = {ownKing, otherKing, network.FeatureBiases() + h, outputWeights + h,
                                       outputWeights + nnue::kHidden + h, network.OutputBiases() + bucket};
        for (std::size_t index : checked) {
            const float original = network.parameters[index];
            const float step = 1e-3f;
            network.parameters[index] = original + step;
            const double above = trainer::MeanLoss(network, data, options);
            network.parameters[index] = original - step;
            const double below = trainer::MeanLoss(network, data, options);
            network.parameters[index] = original;
            const double numeric = (above - below) / (2.0 * step);
            EXPECT_NEAR(gradient[index], numeric, 0.05 * std::abs(numeric) + 1e-6) << "parameter " << index;
            EXPECT_GT(std::abs(numeric), 1e-5) << "parameter " << index << " has no effect to check";
        }
    }
}

TEST(Trainer, SameSeedRepeatsAndACheckpointResumesExactly) {
    const trainer::Dataset data = TinyDataset();
    trainer::TrainOptions options = TinyOptions();
    // A constant rate: a schedule follows the run's length, which the halves change.
    options.schedule = trainer::Schedule::Steps;
    options.learningRateDrops.clear();
    options.positions = 6 * data.Size();
    options.period = data.Size();
    const trainer::FloatNetwork initial = trainer::InitialNetwork(options.seed, 100);

    trainer::Checkpoint straight = trainer::StartTraining(initial);
    trainer::Train(straight, data, data, options);
    trainer::Checkpoint again = trainer::StartTraining(initial);
    trainer::Train(again, data, data, options);
    EXPECT_EQ(straight.network.parameters, again.network.parameters);

    const std::string path = ::testing::TempDir() + "zem_trainer.ckpt";
    trainer::TrainOptions firstHalf = options;
    firstHalf.positions = 3 * data.Size();
    firstHalf.checkpointPath = path;
    trainer::Checkpoint interrupted = trainer::StartTraining(initial);
    trainer::Train(interrupted, data, data, firstHalf);
    trainer::Checkpoint resumed;
    std::string error;
    ASSERT_TRUE(trainer::LoadCheckpoint(path, resumed, error)) << error;
    EXPECT_EQ(resumed.periodsDone, 3);
    EXPECT_EQ(resumed.positionsSeen, 3 * data.Size());
    trainer::Train(resumed, data, data, options);
    EXPECT_EQ(resumed.network.parameters, straight.network.parameters);
    EXPECT_EQ(resumed.bestPeriod, straight.bestPeriod);
    std::remove(path.c_str());

    trainer::TrainOptions otherSeed = options;
    otherSeed.seed = 6;
    trainer::Checkpoint different = trainer::StartTraining(initial);
    trainer::Train(different, data, data, otherSeed);
    EXPECT_NE(different.network.parameters, straight.network.parameters);
}

}  // namespace

// Mirrors swap the files of every input and nothing else; the copy keeps its score, result and game.
TEST(Trainer, FileMirrorsSwapFilesOnly) {
    trainer::Dataset data;
    std::string error;
    ASSERT_TRUE(trainer::ParsePosition("4k3/8/8/8/8/8/P7/R3K3 b Q - 0 1 | 120 | 1.0", data, 3, error)) << error;
    trainer::AddFileMirrors(data);
    ASSERT_EQ(data.Size(), 2u);
    // A feature is colour and piece * 64 + square; ^ 7 swaps the square's file.
    std::vector<std::uint16_t> expected = Features(data, 0);
    for (auto& feature : expected) feature = std::uint16_t(feature ^ 7);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Features(data, 1), expected);
    EXPECT_EQ(expected.size(), 4u);
    EXPECT_EQ(data.Score(0), data.Score(1));
    EXPECT_EQ(data.Result(0), data.Result(1));
    EXPECT_EQ(data.Game(0), data.Game(1));
    EXPECT_EQ(data.positions[0].flipped, data.positions[1].flipped);
}
