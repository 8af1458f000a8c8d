/*
 * Shared test helpers: building the engine's tables, a seeded random network, positions from FEN,
 * perft cases read from a data file, and a field-by-field comparison of two positions. FromFen
 * builds the tables itself before setting the FEN, so a test may call it first.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "board/init.h"

void EnsureEngineTables() { InitBoardTables(); }

std::unique_ptr<nnue::Network> RandomNetwork(std::uint64_t seed, int hidden, int buckets) {
    auto network = std::make_unique<nnue::Network>();
    network->hidden = hidden;
    network->buckets = buckets;
    // Draws come in a fixed order from a seeded generator, so one seed gives the same network on
    // each run of one build.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> feature(-400, 400), bias(-300, 500);
    std::uniform_int_distribution<int> output(-nnue::kMaxOutputWeight, nnue::kMaxOutputWeight);
    // Only the entries the layout uses, as a file would fill them.
    network->featureWeights.fill(0);
    network->featureBiases.fill(0);
    network->outputWeights.fill(0);
    network->outputBiases.fill(0);
    // Counts follow the layout: hidden 8 gives kInputs*8 feature weights, 8 biases, and
    // 2*8*buckets output weights.
    for (int i = 0; i < nnue::kInputs * hidden; ++i) network->featureWeights[std::size_t(i)] = std::int16_t(feature(random));
    for (int i = 0; i < hidden; ++i) network->featureBiases[std::size_t(i)] = std::int16_t(bias(random));
    for (int i = 0; i < 2 * hidden * buckets; ++i) network->outputWeights[std::size_t(i)] = std::int16_t(output(random));
    // Each bucket gets its own bias: bucket 0 gets 123456, bucket 1 gets 103456 and bucket 7 gets
    // -16544, so buckets differ even where their weights match.
    for (int b = 0; b < buckets; ++b) network->outputBiases[std::size_t(b)] = 123456 - 20000 * b;
    network->scale = 1000;
    return network;
}

Position FromFen(const std::string& fen) {
    EnsureEngineTables();
    Position b;
    b.set_fen(fen);
    return b;
}

std::vector<PerftCase> LoadPerftSuite(const std::string& file) {
    std::vector<PerftCase> suite;
    std::ifstream in(std::string(ZEM_TEST_DATA) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        // Lines without a ';' are skipped; the FEN is the text before it, with trailing blanks
        // trimmed.
        auto semi = line.find(';');
        if (semi == std::string::npos) continue;
        PerftCase c;
        c.fen = line.substr(0, semi);
        while (!c.fen.empty() && c.fen.back() == ' ') c.fen.pop_back();
        std::istringstream rest(line.substr(semi));
        std::string tag;
        unsigned long long n;
        while (rest >> tag >> n) c.counts.push_back(n);
        suite.push_back(c);
    }
    return suite;
}

void ExpectSameRecord(const Position& a, const Position& b, const std::string& where) {
    SCOPED_TRACE(where);
    // ASSERT_* returns only from this function on failure, which is why callers check
    // HasFatalFailure().
    ASSERT_EQ(0, std::memcmp(a.board, b.board, sizeof a.board));
    ASSERT_EQ(a.ep_square, b.ep_square);
    ASSERT_EQ(a.castling, b.castling);
    ASSERT_EQ(a.king_square[0], b.king_square[0]);
    ASSERT_EQ(a.king_square[1], b.king_square[1]);
    ASSERT_EQ(a.halfmove_clock, b.halfmove_clock);
    ASSERT_EQ(a.turn, b.turn);
    ASSERT_EQ(a.hash_key, b.hash_key);
    // Pieces 1 to 12 are compared; index 0 is not.
    for (int p = 1; p <= 12; ++p) {
        ASSERT_EQ(a.piece_count[p], b.piece_count[p]) << "piece " << p;
        ASSERT_EQ(a.piece_bb[p], b.piece_bb[p]) << "piece " << p;
    }
    ASSERT_EQ(a.side_count[0], b.side_count[0]);
    ASSERT_EQ(a.side_count[1], b.side_count[1]);
    ASSERT_EQ(a.material[0], b.material[0]);
    ASSERT_EQ(a.material[1], b.material[1]);
    ASSERT_EQ(a.occupied_bb, b.occupied_bb);
    ASSERT_EQ(a.colour_bb[0], b.colour_bb[0]);
    ASSERT_EQ(a.colour_bb[1], b.colour_bb[1]);
    ASSERT_EQ(a.undo_count, b.undo_count);
}
