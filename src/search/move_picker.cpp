#include "search/move_picker.h"

#include <algorithm>

namespace {
// Score bands, best first: good captures, killers, counter move, quiet moves, bad captures.
// Captures add 16 times the gain less the attacker (-6 to 30399) and their capture history over
// 16 (+-1024) to their band, which keeps them clear of the bands around; quiet moves add their
// butterfly and continuation histories, clamped to half a band.
constexpr int kBand = 1 << 16;
constexpr int kGoodCapture = 7 * kBand;
constexpr int kKiller1 = 6 * kBand;
constexpr int kKiller2 = 5 * kBand;
constexpr int kCounter = 4 * kBand;
constexpr int kQuiet = 3 * kBand;
constexpr int kBadCapture = 1 * kBand;

// A key holds, from the top: the score; the slot, stored so that equal scores go to the lower slot
// first, as a scan keeping the first best entry would; a bit set while the exchange test of a
// tactical move is owed. The best entry is the plain maximum.
constexpr int kSlotBits = 9;
constexpr int kSlots = 1 << kSlotBits;
constexpr int kScoreShift = kSlotBits + 1;
constexpr int32_t kSlotMask = (kSlots - 1) << 1;
constexpr int32_t kOwed = 1;
static_assert(MAX_MOVES <= kSlots && 8 * kBand <= (INT32_MAX >> kScoreShift));
// Key of a slot without a move: one handed out, skipped or past the end.
constexpr int32_t kNone = INT32_MIN;

inline int32_t make_key(int score, int slot) { return (score << kScoreShift) | ((kSlots - 1 - slot) << 1); }
inline int key_slot(int32_t key) { return kSlots - 1 - ((key & kSlotMask) >> 1); }
inline int key_score(int32_t key) { return key >> kScoreShift; }
inline int32_t moved_key(int32_t key, int slot) { return (key & ~kSlotMask) | ((kSlots - 1 - slot) << 1); }

// Capture history points worth one unit of a capture's score (a sixteenth of a centipawn of gain).
constexpr int kCaptureHistoryDivisor = 16;
// The summed quiet histories stay inside their band.
constexpr int kQuietHistoryLimit = kBand / 2 - 1;

// Most valuable victim first, then least valuable attacker, nudged by how such captures did; the
// exchange test may lower it later.
inline int capture_score(const OrderingTables& t, unsigned m) {
    return kGoodCapture + TacticalGain(m) * 16 - PieceTypeOf[MoveFromPiece(m)] +
           CaptureHistory(t, m) / kCaptureHistoryDivisor;
}
}  // namespace

MovePicker::MovePicker(const Position& b, const OrderingTables& t, unsigned tt_move, unsigned killer1,
                       unsigned killer2, unsigned counter, ContinuationRows rows)
    : b_(b), t_(t), tt_move_(tt_move), killer1_(killer1), killer2_(killer2), counter_(counter), rows_(rows),
      quiescence_(false), in_check_(false) {}

MovePicker::MovePicker(const Position& b, const OrderingTables& t, unsigned tt_move, bool in_check)
    : b_(b), t_(t), tt_move_(tt_move), killer1_(0), killer2_(0), counter_(0), quiescence_(true),
      in_check_(in_check) {
    // Quiescence tries the table move only when it is a move quiescence would search anyway.
    if (!in_check && tt_move_ && !IsTactical(tt_move_)) tt_move_ = 0;
}

// Scores the generated moves where they lie; a move not to be handed out keeps its slot with no
// key. The history is read here, once: the searches of earlier moves change it. Tactical moves
// get their good-capture score; the exchange test is left until one is about to be handed out.
void MovePicker::generate() {
    const MoveEntry* entries = list_.entries;
    int n;
    if (quiescence_ && !in_check_) {
        GenerateCaptures(b_.turn, b_, list_);
        n = list_.count;
        for (int i = 0; i < n; ++i) {
            const unsigned m = entries[i].move;
            keys_[i] = make_key(capture_score(t_, m), i) | kOwed;
            // Under-promotions only matter where every move is searched.
            if (m == tt_move_ || (IsPromoteMove(m) && PromoteType(m) != 5)) keys_[i] = kNone;
        }
    } else {
        GenerateMoves(b_.turn, b_, list_);
        n = list_.count;
        for (int i = 0; i < n; ++i) {
            const unsigned m = entries[i].move;
            const bool tactical = IsTactical(m);
            const int s = tactical        ? capture_score(t_, m)
                          : m == killer1_ ? kKiller1
                          : m == killer2_ ? kKiller2
                          : m == counter_ ? kCounter
                                          : kQuiet + std::clamp(QuietHistory(t_, b_.turn, rows_, m),
                                                                -kQuietHistoryLimit, kQuietHistoryLimit);
            keys_[i] = make_key(s, i) | (tactical ? kOwed : 0);
            if (m == tt_move_) keys_[i] = kNone;
        }
    }
    count_ = n;
    cur_ = 0;
    for (int i = n; i % kLanes; ++i) keys_[i] = kNone;
}

unsigned MovePicker::next() {
    if (stage_ == 0) {
        stage_ = 1;
        if (tt_move_) {
            unsigned m = tt_move_;
            if (IsPlayableMove(b_, m)) {
                last_bad_ = false;
                return tt_move_;
            }
            tt_move_ = 0;
        }
    }
    if (stage_ == 1) {
        stage_ = 2;
        generate();
    }
    for (;;) {
        // The entries left are the keyed ones from cur_ on, in their order before any was left out.
        while (cur_ < count_ && keys_[cur_] == kNone) ++cur_;
        if (cur_ >= count_) return 0;
        // Whole blocks only: slots without a move have the lowest key.
        int32_t best = kNone;
        const int end = (count_ + kLanes - 1) & -kLanes;
        for (int i = cur_ & -kLanes; i < end; ++i) best = std::max(best, keys_[i]);
        const int at = key_slot(best);
        if (best & kOwed) {
            keys_[at] = best & ~kOwed;
            if (IsLosingCapture(b_, list_.entries[at].move)) {
                // Same gain and attacker, now below every quiet move; look again.
                keys_[at] += (kBadCapture - kGoodCapture) * (1 << kScoreShift);
                continue;
            }
        }
        const unsigned m = list_.entries[at].move;
        last_bad_ = key_score(best) < kBadCapture + kBand;
        // Quiescence outside check skips captures that lose material; they come last, so stop.
        if (quiescence_ && !in_check_ && last_bad_) {
            cur_ = count_;
            return 0;
        }
        // The first entry left takes the place of the one handed out.
        list_.entries[at].move = list_.entries[cur_].move;
        keys_[at] = moved_key(keys_[cur_], at);
        keys_[cur_] = kNone;
        ++cur_;
        return m;
    }
}
