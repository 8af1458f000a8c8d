// The default mode's move ordering: table move first, then every move scored once and handed
// out best first: good captures, killers, counter move, quiet moves by history, bad captures.
// A capture's exchange test waits until the capture is next in line.
#pragma once

#include <cstdint>

#include "board/move.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "board/exchange.h"

// How well a quiet move did after one earlier move: by the moved piece and its destination.
using ContinuationRow = int16_t[16][64];

inline constexpr int kCorrectionBits = 14;

// What one search thread learns about moves; each thread has its own. Every history is kept
// within +-HISTORY_MAX.
struct OrderingTables {
    // Butterfly history by side, from and to square.
    int history[2][64][64];
    // The reply that refuted a move, by the moved piece and its destination.
    unsigned counter[16][64];
    // Continuation history: a row for each earlier move (piece, destination), read for the moves
    // one and two plies back.
    ContinuationRow continuation[16][64];
    // Capture history by the capturing piece, its destination and the captured piece's type.
    int capture[16][64][8];
    // Correction history: by side to move and pawn structure, how far searches found the static
    // evaluation off.
    int correction[2][1 << kCorrectionBits];
};
inline constexpr int HISTORY_MAX = 16384;

// The continuation rows of a node: for the move one ply back and two plies back (null where
// there was no such move).
struct ContinuationRows {
    const ContinuationRow* back1 = nullptr;
    const ContinuationRow* back2 = nullptr;
};

class MovePicker {
public:
    // Main search: all moves. Quiescence: captures and promotions, or every evasion when in check.
    MovePicker(const Position& b, const OrderingTables& t, unsigned tt_move, unsigned killer1,
               unsigned killer2, unsigned counter, ContinuationRows rows = {});
    MovePicker(const Position& b, const OrderingTables& t, unsigned tt_move, bool in_check);

    // Next move (pseudo-legal), 0 when none is left.
    unsigned next();
    // The move just handed out is a capture the exchange test calls losing.
    bool last_was_bad() const { return last_bad_; }

private:
    void generate();

    const Position& b_;
    const OrderingTables& t_;
    unsigned tt_move_, killer1_, killer2_, counter_;
    ContinuationRows rows_;
    bool quiescence_, in_check_;
    int stage_ = 0;
    int count_ = 0, cur_ = 0;
    bool last_bad_ = false;
    // The generated moves; those not handed out yet lie in [cur_, count_).
    MoveList list_;
    // Sort key of each slot of list_, scanned in whole blocks of kLanes.
    static constexpr int kLanes = 8;
    static_assert(MAX_MOVES % kLanes == 0);
    alignas(kLanes * sizeof(int32_t)) int32_t keys_[MAX_MOVES];
};

// True for captures, en-passant captures and promotions: the moves quiescence looks at.
inline bool IsTactical(unsigned m) {
    return MoveToPiece(m) != 0 || IsPromoteMove(m) || (IsEpMove(m) && !IsCastleMove(m));
}
// Exchange value of the piece a tactical move wins (promotions count the gain of the new piece).
inline int TacticalGain(unsigned m) {
    const int victim = IsEpMove(m) && !IsCastleMove(m) ? kExchangeValue[1] : kExchangeValue[MoveToPiece(m)];
    return IsPromoteMove(m) ? victim + kExchangeValue[PromoteType(m)] - kExchangeValue[1] : victim;
}
// Type of the piece a capture takes (a pawn for en passant, 0 for a promotion that takes nothing).
inline int CapturedType(unsigned m) {
    return IsEpMove(m) && !IsCastleMove(m) ? 1 : PieceTypeOf[MoveToPiece(m)];
}
// Capture history of a tactical move.
inline int CaptureHistory(const OrderingTables& t, unsigned m) {
    return t.capture[MoveFromPiece(m)][MoveToSq(m)][CapturedType(m)];
}
// Butterfly and continuation histories of a quiet move, summed.
inline int QuietHistory(const OrderingTables& t, int side, ContinuationRows rows, unsigned m) {
    const int piece = MoveFromPiece(m), to = MoveToSq(m);
    int h = t.history[side][MoveFromSq(m)][to];
    if (rows.back1) h += (*rows.back1)[piece][to];
    if (rows.back2) h += (*rows.back2)[piece][to];
    return h;
}
