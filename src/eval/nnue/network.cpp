#include "eval/nnue/network.h"

#include <algorithm>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace nnue {

namespace {

const std::int16_t* Row(const Network& network, int feature) {
    return network.featureWeights.data() + std::size_t(feature) * kHidden;
}

// The raw output is at most 2*kHidden * kQA^2 * kMaxOutputWeight, which fits an int32, so the
// lanes of the vector path never wrap and both paths sum exactly.
int FinishOutput(const Network& network, std::int32_t sum) {
    const std::int64_t raw = std::int64_t(sum / kQA) + network.outputBias;
    const std::int64_t centipawns = raw * network.scale / (kQA * kQB);
    return int(std::clamp<std::int64_t>(centipawns, -kEvalLimit, kEvalLimit));
}

}  // namespace

void Refresh(const Network& network, std::span<const PieceSquare> pieces, Accumulator& accumulator) {
    for (int perspective : {kWhite, kBlack}) {
        std::int16_t* values = accumulator.values[perspective];
        std::memcpy(values, network.featureBiases.data(), sizeof(accumulator.values[perspective]));
        for (const PieceSquare& piece : pieces) {
            const std::int16_t* row = Row(network, FeatureIndex(perspective, piece));
            for (int i = 0; i < kHidden; ++i) values[i] = std::int16_t(values[i] + row[i]);
        }
    }
}

void Update(const Network& network, const Accumulator& parent, const PieceChange& change,
            Accumulator& child) {
    for (int perspective : {kWhite, kBlack}) {
        const std::int16_t* from = parent.values[perspective];
        std::int16_t* to = child.values[perspective];
        // The common 1+1 and 1+2 shapes get their own loops so each value is written once.
        if (change.addedCount == 1 && change.removedCount == 1) {
            const std::int16_t* add0 = Row(network, FeatureIndex(perspective, change.added[0]));
            const std::int16_t* sub0 = Row(network, FeatureIndex(perspective, change.removed[0]));
            for (int i = 0; i < kHidden; ++i) to[i] = std::int16_t(from[i] + add0[i] - sub0[i]);
        } else if (change.addedCount == 1 && change.removedCount == 2) {
            const std::int16_t* add0 = Row(network, FeatureIndex(perspective, change.added[0]));
            const std::int16_t* sub0 = Row(network, FeatureIndex(perspective, change.removed[0]));
            const std::int16_t* sub1 = Row(network, FeatureIndex(perspective, change.removed[1]));
            for (int i = 0; i < kHidden; ++i)
                to[i] = std::int16_t(from[i] + add0[i] - sub0[i] - sub1[i]);
        } else {
            std::memcpy(to, from, sizeof(child.values[perspective]));
            for (int a = 0; a < change.addedCount; ++a) {
                const std::int16_t* row = Row(network, FeatureIndex(perspective, change.added[a]));
                for (int i = 0; i < kHidden; ++i) to[i] = std::int16_t(to[i] + row[i]);
            }
            for (int r = 0; r < change.removedCount; ++r) {
                const std::int16_t* row = Row(network, FeatureIndex(perspective, change.removed[r]));
                for (int i = 0; i < kHidden; ++i) to[i] = std::int16_t(to[i] - row[i]);
            }
        }
    }
}

int EvaluateScalar(const Network& network, const Accumulator& accumulator, int sideToMove) {
    std::int32_t sum = 0;
    const int order[2] = {sideToMove, sideToMove ^ 1};
    for (int half = 0; half < 2; ++half) {
        const std::int16_t* values = accumulator.values[order[half]];
        const std::int16_t* weights = network.outputWeights.data() + half * kHidden;
        for (int i = 0; i < kHidden; ++i) {
            const std::int32_t v = std::clamp<std::int32_t>(values[i], 0, kQA);
            sum += v * v * weights[i];
        }
    }
    return FinishOutput(network, sum);
}

#if defined(__AVX2__)
int Evaluate(const Network& network, const Accumulator& accumulator, int sideToMove) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ceiling = _mm256_set1_epi16(kQA);
    __m256i sum = _mm256_setzero_si256();
    const int order[2] = {sideToMove, sideToMove ^ 1};
    for (int half = 0; half < 2; ++half) {
        const std::int16_t* values = accumulator.values[order[half]];
        const std::int16_t* weights = network.outputWeights.data() + half * kHidden;
        for (int i = 0; i < kHidden; i += 16) {
            __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(values + i));
            v = _mm256_min_epi16(_mm256_max_epi16(v, zero), ceiling);
            const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(weights + i));
            // v * w fits an int16 (|w| <= kMaxOutputWeight), so one more multiply by v with
            // pairwise int32 sums gives v * v * w without widening first.
            const __m256i vw = _mm256_mullo_epi16(v, w);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(vw, v));
        }
    }
    __m128i folded = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0x4E));
    folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0xB1));
    return FinishOutput(network, _mm_cvtsi128_si32(folded));
}
#else
int Evaluate(const Network& network, const Accumulator& accumulator, int sideToMove) {
    return EvaluateScalar(network, accumulator, sideToMove);
}
#endif

}  // namespace nnue
