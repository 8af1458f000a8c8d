/*
 * Runs the network's two layers for either hidden size: a run-time test of network.hidden picks a
 * template instance, so every inner loop has a constant length. Refresh builds an accumulator from
 * the biases plus one weight row per piece and perspective. Update derives a child accumulator
 * from its parent by adding and subtracting only the rows a PieceChange names. Evaluate squares
 * each clamped accumulator value and weights it by the chosen bucket's output row, side to move's
 * half first, and FinishOutput turns that sum into clamped centipawns. The AVX2 and scalar paths
 * compute the same integer sum.
 */
#include "eval/nnue/network.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace nnue {

namespace {

template <int Hidden>
const std::int16_t* Row(const Network& network, int feature) {
    // Row f starts f * Hidden values into featureWeights; with Hidden 128, feature 5 starts at
    // 640.
    return network.featureWeights.data() + std::size_t(feature) * Hidden;
}

// Each half of the output sums at most hidden * kQA^2 * kMaxOutputWeight, which fits an int32
// for both hidden sizes, so the lanes of the vector path never wrap. Both halves together fit
// an int32 only at kHidden; the wider layout adds them in 64 bits.
template <int Hidden>
using OutputSum = std::conditional_t<(2 * std::int64_t(Hidden) * kQA * kQA * kMaxOutputWeight <= INT32_MAX),
                                     std::int32_t, std::int64_t>;
// At kHidden both halves reach 2 * 128 * 255 * 255 * 128 = 2,130,739,200, just under INT32_MAX, so
// one int32 sum holds them; at 256 the total doubles and OutputSum widens to int64.
static_assert(std::is_same_v<OutputSum<kHidden>, std::int32_t>);
// One half at kMaxHidden reaches 256 * 255 * 255 * 128 = 2,130,739,200, so each per-half int32 in
// both evaluate paths stays exact.
static_assert(std::int64_t(kMaxHidden) * kQA * kQA * kMaxOutputWeight <= INT32_MAX);

template <typename Sum>
int FinishOutput(const Network& network, int bucket, Sum sum) {
    // The sum carries kQA^2 * kQB, so dividing by kQA once brings it to the bias's units of
    // 1/(kQA*kQB); the integer division truncates toward zero.
    const std::int64_t raw = std::int64_t(sum / kQA) + network.outputBiases[std::size_t(bucket)];
    // kQA * kQB is 16320, so a raw value of 16320 with scale 400 gives 400 centipawns.
    const std::int64_t centipawns = raw * network.scale / (kQA * kQB);
    return int(std::clamp<std::int64_t>(centipawns, -kEvalLimit, kEvalLimit));
}

template <int Hidden>
void RefreshWith(const Network& network, std::span<const PieceSquare> pieces, Accumulator& accumulator) {
    // Each perspective starts from the biases and adds one row per piece, so an empty piece list
    // leaves just the biases.
    for (int perspective : {kWhite, kBlack}) {
        std::int16_t* values = accumulator.values[perspective];
        // Only the first Hidden values are written; the rest of the array is left as it was.
        std::memcpy(values, network.featureBiases.data(), Hidden * sizeof(std::int16_t));
        for (const PieceSquare& piece : pieces) {
            const std::int16_t* row = Row<Hidden>(network, FeatureIndex(perspective, piece));
            for (int i = 0; i < Hidden; ++i) values[i] = std::int16_t(values[i] + row[i]);
        }
    }
}

template <int Hidden>
void UpdateWith(const Network& network, const Accumulator& parent, const PieceChange& change, Accumulator& child) {
    // Applying the change to a parent that matches the parent position gives the same values
    // Refresh would give for the child's pieces.
    for (int perspective : {kWhite, kBlack}) {
        const std::int16_t* from = parent.values[perspective];
        std::int16_t* to = child.values[perspective];
        // The common 1+1 and 1+2 shapes get their own loops so each value is written once.
        if (change.addedCount == 1 && change.removedCount == 1) {
            const std::int16_t* add0 = Row<Hidden>(network, FeatureIndex(perspective, change.added[0]));
            const std::int16_t* sub0 = Row<Hidden>(network, FeatureIndex(perspective, change.removed[0]));
            for (int i = 0; i < Hidden; ++i) to[i] = std::int16_t(from[i] + add0[i] - sub0[i]);
        } else if (change.addedCount == 1 && change.removedCount == 2) {
            const std::int16_t* add0 = Row<Hidden>(network, FeatureIndex(perspective, change.added[0]));
            const std::int16_t* sub0 = Row<Hidden>(network, FeatureIndex(perspective, change.removed[0]));
            const std::int16_t* sub1 = Row<Hidden>(network, FeatureIndex(perspective, change.removed[1]));
            for (int i = 0; i < Hidden; ++i) to[i] = std::int16_t(from[i] + add0[i] - sub0[i] - sub1[i]);
        } else {
            // The general branch covers every other shape, including castling's 2+2 and an empty
            // change, which is a plain copy.
            std::memcpy(to, from, Hidden * sizeof(std::int16_t));
            for (int a = 0; a < change.addedCount; ++a) {
                const std::int16_t* row = Row<Hidden>(network, FeatureIndex(perspective, change.added[a]));
                for (int i = 0; i < Hidden; ++i) to[i] = std::int16_t(to[i] + row[i]);
            }
            for (int r = 0; r < change.removedCount; ++r) {
                const std::int16_t* row = Row<Hidden>(network, FeatureIndex(perspective, change.removed[r]));
                for (int i = 0; i < Hidden; ++i) to[i] = std::int16_t(to[i] - row[i]);
            }
        }
    }
}

// Bucket b's row starts at b * 2 * hidden; bucket 3 at hidden 128 starts at 768.
const std::int16_t* OutputWeights(const Network& network, int bucket) {
    return network.outputWeights.data() + std::size_t(bucket) * 2 * std::size_t(network.hidden);
}

template <int Hidden>
int EvaluateScalarWith(const Network& network, const Accumulator& accumulator, int sideToMove, int bucket) {
    OutputSum<Hidden> sum = 0;
    // The side to move's accumulator meets the first half of the bucket's weights and the
    // opponent's meets the second.
    const int order[2] = {sideToMove, sideToMove ^ 1};
    const std::int16_t* weights = OutputWeights(network, bucket);
    for (int half = 0; half < 2; ++half) {
        const std::int16_t* values = accumulator.values[order[half]];
        std::int32_t halfSum = 0;
        for (int i = 0; i < Hidden; ++i) {
            // Clipped and then squared: 300 becomes 255 and -5 becomes 0, so v * v never exceeds
            // 65025.
            const std::int32_t v = std::clamp<std::int32_t>(values[i], 0, kQA);
            halfSum += v * v * weights[half * Hidden + i];
        }
        sum += halfSum;
    }
    return FinishOutput(network, bucket, sum);
}

#if defined(__AVX2__)
// Adds the upper 128 bits into the lower, then two shuffle-and-add steps leave the total of all
// eight int32 lanes in lane 0.
std::int32_t HorizontalSum(__m256i sum) {
    __m128i folded = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0x4E));
    folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0xB1));
    return _mm_cvtsi128_si32(folded);
}

template <int Hidden>
int EvaluateVectorWith(const Network& network, const Accumulator& accumulator, int sideToMove, int bucket) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ceiling = _mm256_set1_epi16(kQA);
    const int order[2] = {sideToMove, sideToMove ^ 1};
    const std::int16_t* weights = OutputWeights(network, bucket);
    // Where both halves fit an int32 they share one vector sum and one fold.
    constexpr bool kShared = std::is_same_v<OutputSum<Hidden>, std::int32_t>;
    OutputSum<Hidden> sum = 0;
    __m256i halfSum = _mm256_setzero_si256();
    for (int half = 0; half < 2; ++half) {
        const std::int16_t* values = accumulator.values[order[half]];
        if (!kShared) halfSum = _mm256_setzero_si256();
        // Sixteen int16 values per step; both hidden sizes are multiples of 16, and the 32-byte
        // alignment of the accumulator rows lets the aligned load be used.
        for (int i = 0; i < Hidden; i += 16) {
            __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(values + i));
            v = _mm256_min_epi16(_mm256_max_epi16(v, zero), ceiling);
            // Bucket rows start at multiples of 2 * Hidden values, so this load stays aligned.
            const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(weights + half * Hidden + i));
            // v * w fits an int16 (|w| <= kMaxOutputWeight), so one more multiply by v with
            // pairwise int32 sums gives v * v * w without widening first.
            const __m256i vw = _mm256_mullo_epi16(v, w);
            // madd multiplies the int16 pairs and adds neighbouring products into int32 lanes, so
            // each step adds 16 terms of v * v * w.
            halfSum = _mm256_add_epi32(halfSum, _mm256_madd_epi16(vw, v));
        }
        if (!kShared) sum += HorizontalSum(halfSum);
    }
    // In the shared case halfSum was never reset between halves, so this one fold covers both.
    if (kShared) sum = HorizontalSum(halfSum);
    return FinishOutput(network, bucket, sum);
}
#endif

// One output layer needs no bucket: the common case skips the arithmetic.
int BucketOf(const Network& network, int pieces) {
    return network.buckets == 1 ? 0 : OutputBucket(pieces, network.buckets);
}

}  // namespace

void Refresh(const Network& network, std::span<const PieceSquare> pieces, Accumulator& accumulator) {
    // Any hidden value other than kWideHidden runs the kHidden layout; ReadNetwork admits only
    // these two.
    if (network.hidden == kWideHidden) RefreshWith<kWideHidden>(network, pieces, accumulator);
    else RefreshWith<kHidden>(network, pieces, accumulator);
}

void Update(const Network& network, const Accumulator& parent, const PieceChange& change, Accumulator& child) {
    if (network.hidden == kWideHidden) UpdateWith<kWideHidden>(network, parent, change, child);
    else UpdateWith<kHidden>(network, parent, change, child);
}

// Always the plain loops whatever the build, so it can be compared against Evaluate.
int EvaluateScalar(const Network& network, const Accumulator& accumulator, int sideToMove, int pieces) {
    const int bucket = BucketOf(network, pieces);
    return network.hidden == kWideHidden ? EvaluateScalarWith<kWideHidden>(network, accumulator, sideToMove, bucket)
                                         : EvaluateScalarWith<kHidden>(network, accumulator, sideToMove, bucket);
}

int Evaluate(const Network& network, const Accumulator& accumulator, int sideToMove, int pieces) {
#if defined(__AVX2__)
    const int bucket = BucketOf(network, pieces);
    return network.hidden == kWideHidden ? EvaluateVectorWith<kWideHidden>(network, accumulator, sideToMove, bucket)
                                         : EvaluateVectorWith<kHidden>(network, accumulator, sideToMove, bucket);
#else
    return EvaluateScalar(network, accumulator, sideToMove, pieces);
#endif
}

}  // namespace nnue
