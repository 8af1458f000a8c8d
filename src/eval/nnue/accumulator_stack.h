// The network's accumulators along one line of play: each move pushes what it changed, and the
// accumulator of a position is brought up to date only when that position is evaluated, from the
// nearest fresh one before it. One per searching thread.
#pragma once

#include "board/position.h"
#include "eval/nnue/network.h"

namespace nnue {

class AccumulatorStack {
public:
    // Room for the deepest line a search plays from its root.
    static constexpr int kDepth = 160;

    // Starts a line at root, computing its accumulator from scratch.
    void reset(const Network& network, const Position& root);
    // Make and unmake through the stack; b must be the position the line has reached.
    void play(Position& b, unsigned move);
    void undo(Position& b);
    void play_null(Position& b);
    void undo_null(Position& b);
    // The network's score of the current position, from the side to move's view.
    int evaluate(const Position& b);
    // The current position's accumulator, brought up to date.
    const Accumulator& current();

private:
    const Network* network_ = nullptr;
    int top_ = 0;
    Accumulator accumulators_[kDepth];
    PieceChange changes_[kDepth];
    bool fresh_[kDepth];
};

// The accumulator of b computed from scratch.
void RefreshFromPosition(const Network& network, const Position& b, Accumulator& accumulator);

}  // namespace nnue
