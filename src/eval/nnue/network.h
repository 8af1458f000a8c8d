// Learned evaluation: 768 piece-square inputs per perspective -> 2 x kHidden -> 1, with the
// first layer kept as an accumulator that a move updates by a few rows instead of recomputing.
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
constexpr int kHidden = 128;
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

struct Network {
    // Row f holds the kHidden weights of input f.
    alignas(32) std::array<std::int16_t, kInputs * kHidden> featureWeights;
    alignas(32) std::array<std::int16_t, kHidden> featureBiases;
    // First kHidden weights apply to the side to move, the next kHidden to the other side.
    alignas(32) std::array<std::int16_t, 2 * kHidden> outputWeights;
    std::int32_t outputBias;
    // Centipawns = raw output * scale / (kQA * kQB).
    std::int32_t scale;
};

// Both perspectives' first-layer sums; values[kWhite] is White's view.
struct Accumulator {
    alignas(32) std::int16_t values[2][kHidden];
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

// Score in centipawns from the side to move's view, clamped to +-kEvalLimit.
// Uses AVX2 when the build has it; EvaluateScalar always gives the identical result.
int Evaluate(const Network& network, const Accumulator& accumulator, int sideToMove);
int EvaluateScalar(const Network& network, const Accumulator& accumulator, int sideToMove);

// File format, all little-endian:
//   "ZNNU" magic, u32 format version, u32 inputs, u32 hidden, i32 QA, i32 QB, i32 scale,
//   i16 featureWeights[inputs * hidden], i16 featureBiases[hidden],
//   i16 outputWeights[2 * hidden], i32 outputBias, u32 FNV-1a checksum of all bytes before it.
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kFileSize = 4 + 6 * 4 + 2 * (std::size_t(kInputs) * kHidden + kHidden + 2 * kHidden) + 4 + 4;

// Reads a network; on failure returns false, leaves a readable reason in error and does not
// touch network. Rejects wrong sizes, foreign files, other layouts and damaged contents.
bool ReadNetwork(std::span<const unsigned char> bytes, Network& network, std::string& error);
bool ReadNetworkFile(const std::string& path, Network& network, std::string& error);
std::vector<unsigned char> WriteNetwork(const Network& network);
bool WriteNetworkFile(const std::string& path, const Network& network, std::string& error);

}  // namespace nnue
