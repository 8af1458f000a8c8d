/*
 * Hands out the moves of one search node one at a time, best first. next() first offers the
 * transposition-table move if ZevoLegalMove accepts it. Only then does it generate the rest
 * (captures only in quiescence outside check), score them into bands and pick the highest
 * remaining by a linear scan on each call. last_bad_ records whether the move just returned came
 * from the bad-capture band.
 */
#include "movepicker.h"

#include "move.h"
#include "sungnext.h"

namespace {
// Bands lie a million or more apart. A tactical move adds 16 times its gain less the attacker's
// type to its band, so among equal gains the cheaper attacker goes first.
constexpr int kGoodCapture = 4'000'000;
constexpr int kKiller1 = 3'000'000;
constexpr int kKiller2 = 2'900'000;
constexpr int kCounter = 2'800'000;
constexpr int kBadCapture = -4'000'000;

inline int victim_value(unsigned m) {
    // En passant captures a pawn from an empty square, so its victim is counted as a pawn;
    // castling moves are excluded from this case.
    if (IsEpMove(m) && !IsCastleMove(m)) return tp_value[1];
    return tp_value[MoveToPiece(m)];
}
}  // namespace

bool IsTactical(unsigned m) {
    return MoveToPiece(m) != 0 || IsPromoteMove(m) || (IsEpMove(m) && !IsCastleMove(m));
}

int TacticalGain(unsigned m) {
    int gain = victim_value(m);
    // A promotion adds the new piece's value less the value of the pawn it replaces.
    if (IsPromoteMove(m)) gain += tp_value[PromoteType(m)] - tp_value[1];
    return gain;
}

MovePicker::MovePicker(const charboard_typ& b, const OrderingTables& t, unsigned tt_move, unsigned killer1,
                       unsigned killer2, unsigned counter)
    : b_(b), t_(t), tt_move_(tt_move), killer1_(killer1), killer2_(killer2), counter_(counter),
      quiescence_(false), in_check_(false) {}

MovePicker::MovePicker(const charboard_typ& b, const OrderingTables& t, unsigned tt_move, bool in_check)
    : b_(b), t_(t), tt_move_(tt_move), killer1_(0), killer2_(0), counter_(0), quiescence_(true),
      in_check_(in_check) {
    // Quiescence tries the table move only when it is a move quiescence would search anyway.
    if (!in_check && tt_move_ && !IsTactical(tt_move_)) tt_move_ = 0;
}

void MovePicker::generate() {
    if (quiescence_ && !in_check_)
        CaptureLegalMoves(b_.turn, b_, list_);
    else
        GenerateMyMoves(b_.turn, b_, list_);
    count_ = 0;
    for (int i = 0; i < list_.count; ++i) {
        const unsigned m = list_.entries[i].move;
        // The table move was already handed out at stage 0, so its generated copy is dropped.
        if (m == tt_move_) continue;
        // Under-promotions only matter where every move is searched.
        if (quiescence_ && !in_check_ && IsPromoteMove(m) && PromoteType(m) != 5) continue;
        moves_[count_++] = m;
    }
    cur_ = 0;
}

void MovePicker::score_all() {
    const int us = b_.turn;
    for (int i = 0; i < count_; ++i) {
        const unsigned m = moves_[i];
        int s;
        if (IsTactical(m)) {
            // Example: pawn takes rook and queen takes rook have equal gain, and their scores
            // differ by 4, the gap between types 5 and 1, which favours the pawn.
            s = TacticalGain(m) * 16 - StoneType[MoveFromPiece(m)];
            s += BadCapture(b_, m) ? kBadCapture : kGoodCapture;
        } else if (m == killer1_) {
            s = kKiller1;
        } else if (m == killer2_) {
            s = kKiller2;
        } else if (m == counter_) {
            s = kCounter;
        } else {
            s = t_.history[us][MoveFromSq(m)][MoveToSq(m)];
        }
        scores_[i] = s;
    }
}

unsigned MovePicker::next() {
    if (stage_ == 0) {
        stage_ = 1;
        if (tt_move_) {
            unsigned m = tt_move_;
            if (ZevoLegalMove(b_, m)) {
                last_bad_ = false;
                return tt_move_;
            }
            // Cleared so that generate() does not drop the matching generated move as already
            // tried.
            tt_move_ = 0;
        }
    }
    if (stage_ == 1) {
        stage_ = 2;
        generate();
        score_all();
    }
    if (cur_ >= count_) return 0;
    int best = cur_;
    // One selection step: the best remaining move is returned and the move at cur_ takes its slot,
    // so the unsent moves stay in moves_[cur_, count_).
    for (int i = cur_ + 1; i < count_; ++i)
        if (scores_[i] > scores_[best]) best = i;
    const unsigned m = moves_[best];
    const int s = scores_[best];
    moves_[best] = moves_[cur_];
    scores_[best] = scores_[cur_];
    ++cur_;
    // The threshold of -2,000,000, half the bad-capture offset, separates the bad-capture band
    // from the others.
    last_bad_ = s <= kBadCapture / 2;
    // Quiescence outside check skips captures that lose material; they come last, so stop.
    if (quiescence_ && !in_check_ && last_bad_) {
        cur_ = count_;
        return 0;
    }
    return m;
}
