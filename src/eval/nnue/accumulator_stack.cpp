/*
 * Keeps NNUE accumulators in step with moves made and unmade during search, updating them only
 * when an evaluation needs one. play records the feature removals and additions a move causes and
 * marks the new level stale. current walks back to the nearest fresh level and applies the
 * recorded changes forward. reset must come first, since it sets the network and the fresh root
 * level that stops that walk.
 */
#include "eval/nnue/accumulator_stack.h"

#include <bit>

#include "board/attack_tables.h"
#include "board/make_move.h"
#include "board/move.h"

namespace nnue {
namespace {
PieceSquare Piece(int code, int square) {
    return PieceSquare{static_cast<std::uint8_t>(PieceColour[code]), static_cast<std::uint8_t>(PieceTypeOf[code] - 1),
                       static_cast<std::uint8_t>(square)};
}
}  // namespace

void RefreshFromPosition(const Network& network, const Position& b, Accumulator& accumulator) {
    PieceSquare pieces[64];
    int n = 0;
    for (U64 occ = b.occupied_bb; occ; occ &= occ - 1) {
        const int sq = LowestSquare(occ);
        pieces[n++] = Piece(b.board[sq], sq);
    }
    Refresh(network, std::span<const PieceSquare>(pieces, static_cast<size_t>(n)), accumulator);
}

void AccumulatorStack::reset(const Network& network, const Position& root) {
    network_ = &network;
    top_ = 0;
    RefreshFromPosition(network, root, accumulators_[0]);
    fresh_[0] = true;
}

void AccumulatorStack::play(Position& b, unsigned move) {
    // changes_[i] turns accumulator i - 1 into i, so the new level's changes go at top_ + 1.
    PieceChange& change = changes_[top_ + 1];
    change = PieceChange{};
    if (IsCastleMove(move)) {
        // King and rook move on the mover's back rank: compare it before and after.
        const int base = b.turn == WHITECOLOR ? 0 : 56;
        int before[8];
        for (int f = 0; f < 8; ++f) before[f] = b.board[base + f];
        DoMove(b, move);
        for (int f = 0; f < 8; ++f) {
            const int after = b.board[base + f];
            if (after == before[f]) continue;
            if (before[f]) change.Remove(Piece(before[f], base + f));
            if (after) change.Add(Piece(after, base + f));
        }
    } else {
        const int from = MoveFromSq(move), to = MoveToSq(move);
        const int piece = b.board[from];
        change.Remove(Piece(piece, from));
        if (IsEpMove(move)) {
            // The pawn taken en passant stands one rank behind to from the mover's side.
            const int captured_square = b.turn == WHITECOLOR ? to - 8 : to + 8;
            change.Remove(Piece(b.board[captured_square], captured_square));
        } else if (b.board[to]) {
            change.Remove(Piece(b.board[to], to));
        }
        const int landed = IsPromoteMove(move) ? PieceOf[b.turn][PromoteType(move)] : piece;
        change.Add(Piece(landed, to));
        // The pieces were read before DoMove changes the board.
        DoMove(b, move);
    }
    ++top_;
    fresh_[top_] = false;
}

void AccumulatorStack::undo(Position& b) {
    UndoMove(b);
    // Only the index drops; lower levels keep their accumulators and fresh flags.
    --top_;
}

void AccumulatorStack::play_null(Position& b) {
    DoNullMove(b);
    ++top_;
    // A null move changes no piece, so its record is empty.
    changes_[top_] = PieceChange{};
    fresh_[top_] = false;
}

void AccumulatorStack::undo_null(Position& b) {
    UndoNullMove(b);
    --top_;
}

const Accumulator& AccumulatorStack::current() {
    if (!fresh_[top_]) {
        // With top_ at 3 and level 1 fresh, from stops at 2, and levels 2 then 3 are updated.
        int from = top_;
        while (!fresh_[from - 1]) --from;
        for (int i = from; i <= top_; ++i) {
            Update(*network_, accumulators_[i - 1], changes_[i], accumulators_[i]);
            fresh_[i] = true;
        }
    }
    return accumulators_[top_];
}

int AccumulatorStack::evaluate(const Position& b) {
    return Evaluate(*network_, current(), b.turn, std::popcount(b.occupied_bb));
}

}  // namespace nnue
