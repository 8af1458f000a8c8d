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
    // Per thread, cleared for each game. For 5,000-node searches 1 MB chose moves as well as 8 MB
    // (measured against 100,000-node searches) and is quicker to reach; smaller tables searched
    // faster but chose slightly worse moves.
    int table_mb = 1;
};

// Plays the games on the threads and appends them to the output file (a new file gets the
// header), each game as soon as it ends. Prints a progress line on standard error. SIGINT or
// SIGTERM ends the run early, leaving unfinished games out; the last progress line then ends
// with "stopped". False with a reason when the file cannot be written.
// Evaluates with the network when one is given, otherwise with the hand-written terms.
bool GenerateGames(const DatagenSettings& settings, const nnue::Network* network, std::string& error);

// A random opening: 8 or 9 random legal plies from the start position that leave a game going.
// The same seed gives the same opening.
std::string RandomOpening(uint64_t seed, int* plies = nullptr);
