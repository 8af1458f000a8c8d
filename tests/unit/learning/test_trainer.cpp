#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "learning/trainer.h"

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

trainer::TrainOptions TinyOptions() {
    trainer::TrainOptions options;
    options.lambda = 0.0;  // targets from the scores alone, so a perfect fit has zero loss
    options.epochs = 300;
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
    EXPECT_EQ(data.scores[0], 850.0f);
    EXPECT_EQ(data.results[0], 1.0f);
    EXPECT_EQ(data.scores[1], 850.0f);
    EXPECT_EQ(data.results[1], 1.0f);
    std::vector<std::uint16_t> first(data.features.begin(), data.features.begin() + data.offsets[1]);
    std::vector<std::uint16_t> second(data.features.begin() + data.offsets[1], data.features.end());
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 4u);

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
        EXPECT_EQ(data.games, (std::vector<std::uint32_t>{0, 0, 1, 2})) << name;
        EXPECT_EQ(data.scores[1], -20.0f);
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

TEST(Trainer, ValidationFractionHoldsOutWholeGames) {
    trainer::Dataset all;
    std::string error;
    for (std::uint32_t game = 0; game < 400; ++game)
        for (int ply = 0; ply < 3; ++ply)
            ASSERT_TRUE(trainer::ParsePosition(kLines[(game + ply) % std::size(kLines)], all, game, error)) << error;
    trainer::Dataset train, validation;
    trainer::SplitGames(all, 0.25, 42, train, validation);
    EXPECT_EQ(train.Size() + validation.Size(), all.Size());
    EXPECT_EQ(train.features.size() + validation.features.size(), all.features.size());
    std::vector<int> side(400, -1);
    for (const auto* part : {&train, &validation})
        for (std::uint32_t game : part->games) {
            const int which = part == &train ? 0 : 1;
            EXPECT_TRUE(side[game] == -1 || side[game] == which) << "game " << game << " is split";
            side[game] = which;
        }
    const double heldOut = double(std::count(side.begin(), side.end(), 1)) / 400.0;
    EXPECT_GT(heldOut, 0.18);
    EXPECT_LT(heldOut, 0.32);
}

TEST(Trainer, OverfitsATinySetAndTheQuantisedNetworkAgrees) {
    const trainer::Dataset data = TinyDataset();
    const trainer::TrainOptions options = TinyOptions();
    trainer::Checkpoint state = trainer::StartTraining(trainer::InitialNetwork(options.seed, 100));
    const double initialLoss = trainer::MeanLoss(state.network, data, options);
    const trainer::TrainResult result = trainer::Train(state, data, trainer::Dataset{}, options);
    const double finalLoss = trainer::MeanLoss(result.best, data, options);
    EXPECT_LT(finalLoss, initialLoss / 100) << initialLoss << " -> " << finalLoss;
    EXPECT_LT(finalLoss, 1e-4);
    // Judged as win probabilities: near +-900 cp the loss barely tells 600 from 900.
    for (std::size_t i = 0; i < data.Size(); ++i)
        EXPECT_NEAR(1 / (1 + std::exp(-trainer::FloatEvaluate(result.best, data, i) / options.k)),
                    1 / (1 + std::exp(-data.scores[i] / options.k)), 0.01)
            << kLines[i];

    const nnue::Network quantised = trainer::Quantise(result.best);
    const auto bytes = nnue::WriteNetwork(quantised);
    auto reread = std::make_unique<nnue::Network>();
    std::string error;
    ASSERT_TRUE(nnue::ReadNetwork(bytes, *reread, error)) << error;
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
    snap(0, trainer::FloatNetwork::kOutputWeights, nnue::kQA);
    snap(trainer::FloatNetwork::kOutputWeights, trainer::FloatNetwork::kOutputBias, nnue::kQB);
    snap(trainer::FloatNetwork::kOutputBias, trainer::FloatNetwork::kSize, double(nnue::kQA) * nnue::kQB);
    const trainer::Agreement exact = trainer::CompareQuantised(snapped, trainer::Quantise(snapped), data, data.Size());
    EXPECT_LT(exact.maxAbsDifference, 1.1);
}

// The export check passes a close quantisation and fails one that is far off or not a number.
TEST(Trainer, QuantisationCheckFailsOnNaN) {
    const trainer::Dataset data = TinyDataset();
    const trainer::FloatNetwork network = trainer::InitialNetwork(3, 100);
    const nnue::Network quantised = trainer::Quantise(network);
    EXPECT_TRUE(trainer::CompareQuantised(network, quantised, data, data.Size()).Within(5.0, 100.0));

    trainer::FloatNetwork broken = network;
    broken.parameters[trainer::FloatNetwork::kOutputBias] = std::nanf("");
    const trainer::Agreement agreement = trainer::CompareQuantised(broken, quantised, data, data.Size());
    EXPECT_TRUE(std::isnan(agreement.maxAbsDifference));
    EXPECT_FALSE(agreement.Within(5.0, 100.0));
    broken.parameters[trainer::FloatNetwork::kOutputBias] = 50.0f;
    EXPECT_FALSE(trainer::CompareQuantised(broken, quantised, data, data.Size()).Within(5.0, 100.0));
}

TEST(Trainer, GradientMatchesFiniteDifferences) {
    const trainer::Dataset data = TinyDataset();
    trainer::TrainOptions options = TinyOptions();
    options.lambda = 0.3;
    for (double exponent : {2.0, 2.6}) {
        options.lossExponent = exponent;
        trainer::FloatNetwork network = trainer::InitialNetwork(9, 100);
        const std::vector<float> gradient = trainer::MeanLossGradient(network, data, options);
        // Some of every kind of parameter: inputs of both perspectives (the side to move's king on
        // e1, the other side's king on e8 seen from White), first-layer biases, output weights
        // of both halves, and the output bias.
        const int h = 3;
        const std::size_t ownKing = std::size_t(5 * 64 + 4) * nnue::kHidden + h;
        const std::size_t otherKing = std::size_t(384 + 5 * 64 + 60) * nnue::kHidden + h;
        const std::size_t checked[] = {ownKing, otherKing, trainer::FloatNetwork::kFeatureBiases + h,
                                       trainer::FloatNetwork::kOutputWeights + h,
                                       trainer::FloatNetwork::kOutputWeights + nnue::kHidden + h,
                                       trainer::FloatNetwork::kOutputBias};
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
    options.epochs = 6;
    options.learningRateDrops.clear();  // the schedule depends on the epoch count, which the halves change
    const trainer::FloatNetwork initial = trainer::InitialNetwork(options.seed, 100);

    trainer::Checkpoint straight = trainer::StartTraining(initial);
    trainer::Train(straight, data, data, options);
    trainer::Checkpoint again = trainer::StartTraining(initial);
    trainer::Train(again, data, data, options);
    EXPECT_EQ(straight.network.parameters, again.network.parameters);

    const std::string path = ::testing::TempDir() + "zem_trainer.ckpt";
    trainer::TrainOptions firstHalf = options;
    firstHalf.epochs = 3;
    firstHalf.checkpointPath = path;
    trainer::Checkpoint interrupted = trainer::StartTraining(initial);
    trainer::Train(interrupted, data, data, firstHalf);
    trainer::Checkpoint resumed;
    std::string error;
    ASSERT_TRUE(trainer::LoadCheckpoint(path, resumed, error)) << error;
    EXPECT_EQ(resumed.epochsDone, 3);
    trainer::Train(resumed, data, data, options);
    EXPECT_EQ(resumed.network.parameters, straight.network.parameters);
    EXPECT_EQ(resumed.bestEpoch, straight.bestEpoch);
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
    const std::size_t inputs = data.offsets[1] - data.offsets[0];
    trainer::AddFileMirrors(data);
    ASSERT_EQ(data.Size(), 2u);
    ASSERT_EQ(data.offsets[2] - data.offsets[1], inputs);
    for (std::size_t i = 0; i < inputs; ++i) {
        const int original = data.features[data.offsets[0] + i], mirrored = data.features[data.offsets[1] + i];
        EXPECT_EQ(original / 64, mirrored / 64) << "same colour and piece";
        EXPECT_EQ((original % 64) / 8, (mirrored % 64) / 8) << "same rank";
        EXPECT_EQ(7 - (original % 8), mirrored % 8) << "files swapped";
    }
    EXPECT_EQ(data.scores[0], data.scores[1]);
    EXPECT_EQ(data.results[0], data.results[1]);
    EXPECT_EQ(data.games[0], data.games[1]);
    EXPECT_EQ(data.sideToMove[0], data.sideToMove[1]);
}
