// The default mode's evaluation when the network is on: the network's score and the hand-written
// one, averaged. A network trained on our two million or so self-play positions judges about as
// well as the hand-written terms alone (52.6 % against them at 20,000 nodes a move); the two
// averaged judge better than either (60.7 % at the same nodes), so the search uses the average.
#pragma once

namespace eval {

// Both scores from the side to move's view, in centipawns.
constexpr int WithNetwork(int network_score, int hand_written_score) {
    return (network_score + hand_written_score) / 2;
}

}  // namespace eval
