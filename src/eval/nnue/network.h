// Learned evaluation: 768 piece-square inputs per perspective -> 2 x hidden -> 1, with the first
// layer kept as an accumulator that a move updates by a few rows instead of recomputing, and the
// output layer chosen among `buckets` by the number of pieces on the board.
// Self-contained: only the standard library, so the trainer and the tests can use it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nnue {

constexpr int kInputs = 768;
// The hidden sizes a network file may have, and the most output buckets.
constexpr int kHidden = 128;
constexpr int kWideHidden = 256;
constexpr int kMaxHidden = kWideHidden;
constexpr int kMaxBuckets = 16;
// Quantisation: first layer (weights and biases) in units of 1/kQA, output weights in 1/kQB,
// output bias in 1/(kQA*kQB). The trainer clips float weights to +-kWeightClip so that
// clamp(acc, 0, kQA) * outputWeight always fits an int16, which the vector path relies on.
constexpr int kQA = 255;
constexpr int kQB = 64;
constexpr float kWeightClip = 1.98f;
// Largest output weight magnitude the evaluation accepts (kWeightClip * kQB rounds to 127).
constexpr int kMaxOutputWeight = 128;
// Largest first-layer weight or bias the trainer exports (kWeightClip * kQA, rounded). With at
// most 32 pieces, an accumulator then stays within 33 * 505, far inside an int16.
constexpr int kMaxFeatureWeight = 505;
static_assert(kMaxFeatureWeight == int(kWeightClip * kQA + 0.5f));
// The network never claims more than this, so its scores stay far from the engine's mate range.
constexpr int kEvalLimit = 10000;

constexpr int kWhite = 0;
constexpr int kBlack = 1;

// A piece as the board stores it: colour 0/1, type 0..5 (pawn..king), square 0..63 (a1 = 0).
struct PieceSquare {
    std::uint8_t colour;
    std::uint8_t type;
    std::uint8_t square;
};

// Input index of a piece seen from one perspective. From Black's side the board is flipped
// vertically and the colours swap, so "own queen on d1" is one input for either side.
constexpr int FeatureIndex(int perspective, PieceSquare piece) {
    const int relativeColour = piece.colour == perspective ? 0 : 1;
    const int relativeSquare = perspective == kWhite ? piece.square : (piece.square ^ 56);
    return relativeColour * 384 + piece.type * 64 + relativeSquare;
}

// The output layer used for a position with this many pieces (kings included): buckets of equal
// width over the piece counts, (pieces - 2) / 4 with 8 buckets.
constexpr int OutputBucket(int pieces, int buckets) {
    const int bucket = (pieces - 2) * buckets / 32;
    return bucket < 0 ? 0 : bucket >= buckets ? buckets - 1 : bucket;
}

// The same input seen from the other perspective.
constexpr int MirrorFeature(int feature) {
    return (feature < 384 ? feature + 384 : feature - 384) ^ 56;
}

// Room for the widest layout; a network uses the first entries its sizes need.
struct Network {
    int hidden = kHidden;  // kHidden or kWideHidden
    int buckets = 1;       // 1..kMaxBuckets
    // Row f holds the `hidden` weights of input f, at f * hidden.
    alignas(32) std::array<std::int16_t, kInputs * kMaxHidden> featureWeights;
    alignas(32) std::array<std::int16_t, kMaxHidden> featureBiases;
    // Bucket b's 2 * hidden weights start at b * 2 * hidden: the first half applies to the side
    // to move, the second to the other side.
    alignas(32) std::array<std::int16_t, kMaxBuckets * 2 * kMaxHidden> outputWeights;
    std::array<std::int32_t, kMaxBuckets> outputBiases;
    // Centipawns = raw output * scale / (kQA * kQB).
    std::int32_t scale;
};

// Both perspectives' first-layer sums; values[kWhite] is White's view. The first `hidden`
// values of each are in use.
struct Accumulator {
    alignas(32) std::int16_t values[2][kMaxHidden];
};

// The pieces a move adds and removes: a quiet move 1+1, a capture 1+2, castling 2+2,
// a promotion 1+1 or with capture 1+2, en passant 1+2.
struct PieceChange {
    PieceSquare added[2];
    PieceSquare removed[2];
    int addedCount = 0;
    int removedCount = 0;

    void Add(PieceSquare piece) { added[addedCount++] = piece; }
    void Remove(PieceSquare piece) { removed[removedCount++] = piece; }
};

// Builds both perspectives from scratch.
void Refresh(const Network& network, std::span<const PieceSquare> pieces, Accumulator& accumulator);

// child = parent with the change applied, in one pass over each perspective.
void Update(const Network& network, const Accumulator& parent, const PieceChange& change,
            Accumulator& child);

// Score in centipawns from the side to move's view, clamped to +-kEvalLimit, for a position
// with `pieces` pieces on the board (kings included), which choose the output bucket.
// Uses AVX2 when the build has it; EvaluateScalar always gives the identical result.
int Evaluate(const Network& network, const Accumulator& accumulator, int sideToMove, int pieces);
int EvaluateScalar(const Network& network, const Accumulator& accumulator, int sideToMove, int pieces);

// File format, all little-endian:
//   "ZNNU" magic, u32 format version (2), u32 inputs, u32 hidden, u32 buckets, i32 QA, i32 QB,
//   i32 scale, i16 featureWeights[inputs * hidden], i16 featureBiases[hidden],
//   i16 outputWeights[buckets * 2 * hidden], i32 outputBiases[buckets],
//   u32 FNV-1a checksum of all bytes before it.
// Version 1, the first networks' format, has no buckets field and one output bias; it is read
// as one bucket.
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::size_t FileSize(int hidden, int buckets) {
    return 4 + 7 * 4 + 2 * (std::size_t(kInputs) * std::size_t(hidden) + std::size_t(hidden)) +
           std::size_t(buckets) * (2 * 2 * std::size_t(hidden) + 4) + 4;
}
constexpr std::size_t kMaxFileSize = FileSize(kMaxHidden, kMaxBuckets);

// Reads a network; on failure returns false, leaves a readable reason in error and does not
// touch network. Rejects wrong sizes, foreign files, other layouts and damaged contents.
bool ReadNetwork(std::span<const unsigned char> bytes, Network& network, std::string& error);
bool ReadNetworkFile(const std::string& path, Network& network, std::string& error);
std::vector<unsigned char> WriteNetwork(const Network& network);
bool WriteNetworkFile(const std::string& path, const Network& network, std::string& error);

}  // namespace nnue
