// Self-play data for the learned evaluation: games of the default search against itself, and
// random opening positions for workers that play elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace nnue {
struct Network;
}

struct DatagenSettings {
    int games = 100;
    int threads = 1;
    uint64_t soft_nodes = 5000;   // no new iteration after this many nodes
    uint64_t hard_nodes = 50000;  // never more than this many
    uint64_t seed = 1;
    std::string out;  // the record file; none by default
    int table_mb = 8;  // per thread
};

// Plays the games on the threads and appends them to the output file (a new file gets the
// header). Prints a progress line on standard error. False with a reason when the file cannot
// be written.
// Evaluates with the network when one is given, otherwise with the hand-written terms.
bool GenerateGames(const DatagenSettings& settings, const nnue::Network* network, std::string& error);

// A random opening: 8 or 9 random legal plies from the start position that leave a game going.
// The same seed gives the same opening.
std::string RandomOpening(uint64_t seed, int* plies = nullptr);
