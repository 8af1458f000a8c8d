/*
 * Tests the NNUE network code. It checks that a network written by WriteNetwork reads back field
 * for field, and that short, foreign, badly laid-out, corrupted or out-of-range data is refused
 * with a matching reason while the target network stays untouched. It checks that ReadNetworkFile
 * reports short and missing files. It checks that applying a PieceChange to a parent accumulator
 * matches a full Refresh of the resulting piece list, and that mirroring colours swaps the two
 * perspective halves. It also checks that FeatureIndex follows a colour, type and square layout,
 * that the AVX2 and scalar output paths agree at and beyond the clamps, and that the embedded
 * network scores the start position near zero.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "eval/nnue/embedded.h"
#include "eval/nnue/network.h"
#include "test_support.h"

namespace {

using nnue::PieceSquare;

// Piece-type codes 0 to 5 in this order; the feature-index test relies on Queen being 4, so the
// order must match the network's own type numbering.
enum : std::uint8_t { Pawn, Knight, Bishop, Rook, Queen, King };

// The start position less the b1 and g8 knights and the f8 bishop, with a white pawn on e4.
std::vector<PieceSquare> TestPieces() {
    // Squares are numbered file + 8 * rank from a1 = 0, so 28 is e4 and 56 + file lies on the
    // eighth rank.
    std::vector<PieceSquare> pieces;
    const std::uint8_t backRank[8] = {Rook, Knight, Bishop, Queen, King, Bishop, Knight, Rook};
    for (std::uint8_t file = 0; file < 8; ++file) {
        // File 1 is skipped for White (the b1 knight), and files 5 and 6 are skipped for Black
        // (the f8 bishop and g8 knight), which leaves the position deliberately lopsided.
        if (file != 1) pieces.push_back({nnue::kWhite, backRank[file], file});
        if (file != 5 && file != 6) pieces.push_back({nnue::kBlack, backRank[file], std::uint8_t(56 + file)});
        pieces.push_back({nnue::kWhite, Pawn, std::uint8_t(file == 4 ? 28 : 8 + file)});
        pieces.push_back({nnue::kBlack, Pawn, std::uint8_t(48 + file)});
    }
    return pieces;
}

// ASSERT_EQ inside this void helper returns only from the helper at the first differing value, so
// the calling test goes on running.
void ExpectSameAccumulator(const nnue::Accumulator& a, const nnue::Accumulator& b) {
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < nnue::kHidden; ++i) ASSERT_EQ(a.values[side][i], b.values[side][i]) << side << " " << i;
}

class NnueTest : public ::testing::Test {
protected:
    // Each test gets its own freshly built network from seed 7, so edits made in one test never
    // reach another.
    std::unique_ptr<nnue::Network> network = RandomNetwork(7);
    // Value-initialised to zero; tests fill it through Refresh or by writing values directly.
    nnue::Accumulator accumulator{};
};

TEST_F(NnueTest, WrittenNetworkReadsBackAndDamagedOnesAreRejected) {
    const std::vector<unsigned char> bytes = nnue::WriteNetwork(*network);
    // A one-bucket network of kHidden values has exactly the size FileSize predicts, so the writer
    // adds no padding.
    ASSERT_EQ(bytes.size(), nnue::FileSize(nnue::kHidden, 1));
    auto loaded = std::make_unique<nnue::Network>();
    std::string error;
    ASSERT_TRUE(nnue::ReadNetwork(bytes, *loaded, error)) << error;
    EXPECT_EQ(loaded->featureWeights, network->featureWeights);
    EXPECT_EQ(loaded->featureBiases, network->featureBiases);
    EXPECT_EQ(loaded->outputWeights, network->outputWeights);
    EXPECT_EQ(loaded->outputBiases[0], network->outputBiases[0]);
    EXPECT_EQ(loaded->scale, network->scale);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    // Dropping the last 100 bytes keeps a whole header, so the reader gets far enough to report
    // the body as truncated rather than too short.
    cases.push_back({"truncated", {bytes.begin(), bytes.end() - 100}, "truncated"});
    // Ten bytes cannot hold the header fields read at offsets 4 to 19, so this case and the empty
    // one stop at the length check.
    cases.push_back({"header only", {bytes.begin(), bytes.begin() + 10}, "too short"});
    cases.push_back({"empty", {}, "too short"});
    // The text is copied with its terminating NUL into a buffer of the right size, so the length
    // checks pass and only the magic check can refuse it.
    std::vector<unsigned char> foreign(bytes.size(), 0);
    const char text[] = "#!/bin/sh\necho this is not a network\n";
    std::copy(std::begin(text), std::end(text), foreign.begin());
    cases.push_back({"foreign", foreign, "magic"});
    std::vector<unsigned char> longer = bytes;
    longer.push_back(0);
    cases.push_back({"trailing", longer, "trailing"});
    std::vector<unsigned char> flipped = bytes;
    // One bit flipped in the middle of the body leaves the header valid, so only the checksum can
    // catch it.
    flipped[bytes.size() / 2] ^= 0x10;
    cases.push_back({"flipped bit", flipped, "checksum"});
    // The header's fields: version at 4, inputs 8, hidden 12, buckets 16.
    auto edited = [&](std::size_t offset, std::uint32_t value, std::vector<unsigned char> copy = {}) {
        if (copy.empty()) copy = bytes;
        for (int i = 0; i < 4; ++i) copy[offset + i] = (unsigned char)(value >> (8 * i));
        return copy;
    };
    cases.push_back({"hidden 96", edited(12, 96), "layout"});
    cases.push_back({"no buckets", edited(16, 0), "layout"});
    cases.push_back({"17 buckets", edited(16, 17), "layout"});
    cases.push_back({"more inputs", edited(8, 769), "layout"});
    cases.push_back({"a later version", edited(4, 3), "version 3"});
    // The first format was never written with 256 hidden values.
    cases.push_back({"version 1 at 256", edited(4, 1, edited(12, 256)), "layout"});
    // Read as the first format, the buckets field would be the quantisation.
    cases.push_back({"version 2 called 1", edited(4, 1), "QA=1"});
    // A hidden width of 256 is a layout the reader accepts, but the body still holds only
    // kHidden-wide data, so the reader runs out of bytes.
    cases.push_back({"wider, same bytes", edited(12, 256), "truncated"});

    for (const Case& c : cases) {
        // The target starts as a copy of the good network with the sentinel -1 in outputBiases[0];
        // if the sentinel survives, the reader changed nothing in the network before refusing.
        auto target = std::make_unique<nnue::Network>(*network);
        target->outputBiases[0] = -1;
        error.clear();
        EXPECT_FALSE(nnue::ReadNetwork(c.bytes, *target, error)) << c.name;
        // Only a substring of the message is matched, so the wording around the reason may change
        // freely.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(target->outputBiases[0], -1) << c.name << ": a rejected file must not touch the network";
    }
}

// Values a trainer cannot export are refused even under a valid checksum; the largest it can
// export still load.
TEST_F(NnueTest, ValuesBeyondTheExportedRangesAreRejected) {
    struct Case {
        const char* name;
        // set stores sign * (limit + extra) in one entry: extra 0 writes the largest allowed
        // magnitude, and extra 1 writes one past it.
        void (*set)(nnue::Network&, int sign, int extra);
        int limit;
    };
    const Case cases[] = {
        {"feature weight", [](nnue::Network& n, int sign, int extra) { n.featureWeights[777] = std::int16_t(sign * (nnue::kMaxFeatureWeight + extra)); }, nnue::kMaxFeatureWeight},
        {"feature bias", [](nnue::Network& n, int sign, int extra) { n.featureBiases[5] = std::int16_t(sign * (nnue::kMaxFeatureWeight + extra)); }, nnue::kMaxFeatureWeight},
        {"output weight", [](nnue::Network& n, int sign, int extra) { n.outputWeights[200] = std::int16_t(sign * (nnue::kMaxOutputWeight + extra)); }, nnue::kMaxOutputWeight},
    };
    for (const Case& c : cases)
        for (int sign : {1, -1}) {
            SCOPED_TRACE(std::string(c.name) + (sign > 0 ? " +" : " -"));
            auto edited = std::make_unique<nnue::Network>(*network);
            auto loaded = std::make_unique<nnue::Network>();
            std::string error;
            c.set(*edited, sign, 0);
            // WriteNetwork is run again after each edit, so the checksum matches the edited values
            // and only the range check can refuse them.
            EXPECT_TRUE(nnue::ReadNetwork(nnue::WriteNetwork(*edited), *loaded, error)) << error;
            c.set(*edited, sign, 1);
            EXPECT_FALSE(nnue::ReadNetwork(nnue::WriteNetwork(*edited), *loaded, error));
            // The message must name the field and the offending value, e.g. "output weight
            // -(kMaxOutputWeight + 1) beyond" for sign -1.
            EXPECT_NE(error.find(std::string(c.name) + " " + std::to_string(sign * (c.limit + 1)) + " beyond"),
                      std::string::npos)
                << error;
        }
}

TEST_F(NnueTest, FileLoaderReportsMissingAndTruncatedFiles) {
    const std::string path = ::testing::TempDir() + "zem_nnue_truncated.nnue";
    const std::vector<unsigned char> bytes = nnue::WriteNetwork(*network);
    {
        std::ofstream file(path, std::ios::binary);
        // Writes every byte but the last; the closing brace closes the stream so the data is on
        // disk before it is read.
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() - 1));
    }
    auto loaded = std::make_unique<nnue::Network>();
    std::string error;
    EXPECT_FALSE(nnue::ReadNetworkFile(path, *loaded, error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    // The error must name the path that failed, not just the reason.
    EXPECT_NE(error.find(path), std::string::npos) << error;

    ASSERT_TRUE(nnue::WriteNetworkFile(path, *network, error)) << error;
    EXPECT_TRUE(nnue::ReadNetworkFile(path, *loaded, error)) << error;
    // Once the file is removed, reading it reports "cannot open" rather than a format error.
    std::remove(path.c_str());
    EXPECT_FALSE(nnue::ReadNetworkFile(path, *loaded, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST_F(NnueTest, IncrementalUpdateEqualsRefresh) {
    // Each step: pieces the move adds and removes, on the position the previous steps left.
    struct Step {
        const char* move;
        std::vector<PieceSquare> added, removed;
    };
    const std::vector<Step> steps = {
        {"quiet Ng1-f3", {{nnue::kWhite, Knight, 21}}, {{nnue::kWhite, Knight, 6}}},
        {"double push d7-d5", {{nnue::kBlack, Pawn, 35}}, {{nnue::kBlack, Pawn, 51}}},
        {"capture e4xd5", {{nnue::kWhite, Pawn, 35}}, {{nnue::kWhite, Pawn, 28}, {nnue::kBlack, Pawn, 35}}},
        {"black castles short", {{nnue::kBlack, King, 62}, {nnue::kBlack, Rook, 61}},
         {{nnue::kBlack, King, 60}, {nnue::kBlack, Rook, 63}}},
        {"Bf1-c4", {{nnue::kWhite, Bishop, 26}}, {{nnue::kWhite, Bishop, 5}}},
        {"white castles short", {{nnue::kWhite, King, 6}, {nnue::kWhite, Rook, 5}},
         {{nnue::kWhite, King, 4}, {nnue::kWhite, Rook, 7}}},
        {"c7-c5", {{nnue::kBlack, Pawn, 34}}, {{nnue::kBlack, Pawn, 50}}},
        {"en passant d5xc6", {{nnue::kWhite, Pawn, 42}}, {{nnue::kWhite, Pawn, 35}, {nnue::kBlack, Pawn, 34}}},
        {"Qd8xd2", {{nnue::kBlack, Queen, 11}}, {{nnue::kBlack, Queen, 59}, {nnue::kWhite, Pawn, 11}}},
        {"c6xb7", {{nnue::kWhite, Pawn, 49}}, {{nnue::kWhite, Pawn, 42}, {nnue::kBlack, Pawn, 49}}},
        {"capture-promotion b7xa8=N", {{nnue::kWhite, Knight, 56}}, {{nnue::kWhite, Pawn, 49}, {nnue::kBlack, Rook, 56}}},
        {"a7-a5", {{nnue::kBlack, Pawn, 32}}, {{nnue::kBlack, Pawn, 48}}},
    };
    // The piece list is kept in step with each change, so Refresh rebuilds from exactly the
    // position the incremental update describes.
    std::vector<PieceSquare> board = TestPieces();
    nnue::Refresh(*network, board, accumulator);
    for (const Step& step : steps) {
        nnue::PieceChange change;
        for (const auto& piece : step.added) change.Add(piece);
        // Each removed piece must be in the list; only the first match is erased, so duplicate
        // entries would be removed one at a time.
        for (const auto& piece : step.removed) {
            change.Remove(piece);
            const auto found = std::find_if(board.begin(), board.end(), [&](const PieceSquare& p) {
                return p.colour == piece.colour && p.type == piece.type && p.square == piece.square;
            });
            ASSERT_NE(found, board.end()) << step.move << " removes a piece that is not there";
            board.erase(found);
        }
        board.insert(board.end(), step.added.begin(), step.added.end());

        nnue::Accumulator child{}, fresh{};
        // The child is derived from the parent accumulator and the change alone, then compared
        // against a full rebuild.
        nnue::Update(*network, accumulator, change, child);
        nnue::Refresh(*network, board, fresh);
        SCOPED_TRACE(step.move);
        ExpectSameAccumulator(child, fresh);
        const int count = int(board.size());
        // count is the number of pieces on the board after the step, passed the same way to both
        // evaluations.
        EXPECT_EQ(nnue::Evaluate(*network, child, nnue::kWhite, count), nnue::Evaluate(*network, fresh, nnue::kWhite, count));
        // The child becomes the next parent, so any drift in an update carries into every later
        // step and is caught there.
        accumulator = child;
    }
}

TEST_F(NnueTest, ColourFlippedPositionScoresTheSameForTheSideToMove) {
    const std::vector<PieceSquare> pieces = TestPieces();
    std::vector<PieceSquare> mirrored;
    for (const PieceSquare& p : pieces)
        mirrored.push_back({std::uint8_t(p.colour ^ 1), p.type, std::uint8_t(p.square ^ 56)});
    nnue::Accumulator mirror{};
    const int count = int(pieces.size());
    nnue::Refresh(*network, pieces, accumulator);
    nnue::Refresh(*network, mirrored, mirror);
    for (int side : {nnue::kWhite, nnue::kBlack}) {
        EXPECT_EQ(nnue::Evaluate(*network, accumulator, side, count), nnue::Evaluate(*network, mirror, side ^ 1, count));
        // White's half for the original must equal Black's half for the mirror, value for value,
        // and the reverse.
        for (int i = 0; i < nnue::kHidden; ++i) ASSERT_EQ(accumulator.values[side][i], mirror.values[side ^ 1][i]);
    }
    // The position is not symmetric, so the two sides must see it differently.
    EXPECT_NE(nnue::Evaluate(*network, accumulator, nnue::kWhite, count),
              nnue::Evaluate(*network, accumulator, nnue::kBlack, count));
}

TEST_F(NnueTest, FeatureIndexMatchesTheLayout) {
    const PieceSquare whiteQueenD1{nnue::kWhite, Queen, 3};
    const PieceSquare blackQueenD8{nnue::kBlack, Queen, 59};
    // White's own queen on d1 gives type 4 times 64 plus square 3; Black's own queen on d8 (59)
    // lands on the same index because 59 ^ 56 is 3.
    EXPECT_EQ(nnue::FeatureIndex(nnue::kWhite, whiteQueenD1), 4 * 64 + 3);
    EXPECT_EQ(nnue::FeatureIndex(nnue::kBlack, blackQueenD8), 4 * 64 + 3);
    // From Black's view, White's pieces sit 384 entries further on, on the flipped square 3 ^ 56 =
    // 59.
    EXPECT_EQ(nnue::FeatureIndex(nnue::kBlack, whiteQueenD1), 384 + 4 * 64 + 59);
    for (int f = 0; f < nnue::kInputs; ++f) {
        // Decodes f back into colour, type and square; for example f = 700 gives colour 1, type 4
        // and square 60.
        const PieceSquare piece{std::uint8_t(f / 384), std::uint8_t(f / 64 % 6), std::uint8_t(f % 64)};
        // Black's index for any piece must equal MirrorFeature of White's index for the same
        // piece.
        ASSERT_EQ(nnue::FeatureIndex(nnue::kBlack, piece), nnue::MirrorFeature(nnue::FeatureIndex(nnue::kWhite, piece)));
    }
}

// Both layouts, every bucket: the vector path gives the scalar path's result, and neither wraps
// at the largest sums the format allows.
TEST_F(NnueTest, VectorAndScalarEvaluationAgree) {
#if !defined(__AVX2__)
    // GTEST_SKIP returns from the test here, so the rest of the test runs only on AVX2 builds.
    GTEST_SKIP() << "built without AVX2: Evaluate is the scalar path";
#endif
    // A fixed seed makes every round repeat exactly from run to run.
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> value(-600, 600), pieces(2, 32);
    for (const auto& [hidden, buckets] : {std::pair{nnue::kHidden, 1}, std::pair{nnue::kWideHidden, 8}}) {
        SCOPED_TRACE("hidden " + std::to_string(hidden) + ", " + std::to_string(buckets) + " buckets");
        const auto layout = RandomNetwork(7, hidden, buckets);
        int clampedHigh = 0, clampedLow = 0;
        for (int round = 0; round < 200; ++round) {
            for (auto& side : accumulator.values)
                for (auto& v : side) v = std::int16_t(value(random));
            // Round 0 sets every input to kQA, the top of the clamp range.
            if (round == 0)  // every input at the upper clamp
                for (auto& side : accumulator.values)
                    for (auto& v : side) v = nnue::kQA;
            for (int sideToMove : {nnue::kWhite, nnue::kBlack}) {
                const int count = pieces(random);
                // The scalar path is the reference that the vector path must match exactly.
                const int scalar = nnue::EvaluateScalar(*layout, accumulator, sideToMove, count);
                ASSERT_EQ(nnue::Evaluate(*layout, accumulator, sideToMove, count), scalar) << round;
                clampedHigh += scalar == nnue::kEvalLimit;
                clampedLow += scalar == -nnue::kEvalLimit;
            }
        }
        // Scale 1000 spreads the random sums across the limit, so both clamps are exercised.
        EXPECT_GT(clampedHigh, 0);
        EXPECT_GT(clampedLow, 0);

        auto extreme = std::make_unique<nnue::Network>(*layout);
        // The inputs of 30000 lie above kQA, so the expected sum assumes each of the 2 * hidden
        // inputs is clamped to kQA and squared, then weighted by the largest output weight; the
        // sum is computed in 64 bits.
        extreme->scale = 1;
        for (auto& side : accumulator.values)
            for (auto& v : side) v = 30000;
        for (int sign : {1, -1}) {
            // outputWeights is filled with the largest magnitude, positive and then negative, to
            // reach the extreme sum in both directions.
            extreme->outputWeights.fill(std::int16_t(sign * nnue::kMaxOutputWeight));
            const std::int64_t sum = std::int64_t(sign) * 2 * hidden * nnue::kQA * nnue::kQA * nnue::kMaxOutputWeight;
            const std::int64_t expected = (sum / nnue::kQA + extreme->outputBiases[0]) / (nnue::kQA * nnue::kQB);
            EXPECT_EQ(nnue::EvaluateScalar(*extreme, accumulator, nnue::kWhite, 2), expected);
            EXPECT_EQ(nnue::Evaluate(*extreme, accumulator, nnue::kWhite, 2), expected);
        }
    }
}

// Loads the network built into the program and checks it has kHidden values and 8 buckets.
TEST(NnueEmbedded, DefaultNetworkLoadsAndScoresTheStartPositionNearEqual) {
    auto network = std::make_unique<nnue::Network>();
    std::string error;
    ASSERT_TRUE(nnue::ReadEmbeddedNetwork(*network, error)) << error;
    // Builds the full start position, 32 pieces in all.
    std::vector<PieceSquare> start;
    const std::uint8_t backRank[8] = {Rook, Knight, Bishop, Queen, King, Bishop, Knight, Rook};
    for (std::uint8_t file = 0; file < 8; ++file) {
        start.push_back({nnue::kWhite, backRank[file], file});
        start.push_back({nnue::kWhite, Pawn, std::uint8_t(8 + file)});
        start.push_back({nnue::kBlack, Pawn, std::uint8_t(48 + file)});
        start.push_back({nnue::kBlack, backRank[file], std::uint8_t(56 + file)});
    }
    nnue::Accumulator accumulator{};
    nnue::Refresh(*network, start, accumulator);
    EXPECT_EQ(network->hidden, nnue::kHidden);
    EXPECT_EQ(network->buckets, 8);
    // Near equality means within 100 for White to move.
    EXPECT_LT(std::abs(nnue::Evaluate(*network, accumulator, nnue::kWhite, 32)), 100);
    // Without the black queen White is far ahead, from either side's view.
    std::erase_if(start, [](const PieceSquare& p) { return p.colour == nnue::kBlack && p.type == Queen; });
    nnue::Refresh(*network, start, accumulator);
    // With the black queen gone, the score is far positive for White to move and far negative for
    // Black to move, because each score is given for the side to move.
    EXPECT_GT(nnue::Evaluate(*network, accumulator, nnue::kWhite, 31), 400);
    EXPECT_LT(nnue::Evaluate(*network, accumulator, nnue::kBlack, 31), -400);
}

}  // namespace
