/*
 * Computes the 64-bit position key, then stores and probes search results in buckets of four
 * entries chosen by that key. Each entry keeps the full key, move, score, bound, depth and the age
 * of the search that last touched it. ZevoIncreaseAge advances the age once per search, which lets
 * replacement prefer entries from older searches. Scores beyond kWinValue are shifted by the ply
 * on store and shifted back on retrieval.
 */
#include "classic/trans.h"

#include "classic/classic_search.h"
#include "classic/sungnext.h"

namespace {
constexpr int kWinValue = 32766;
}  // namespace

uint64_t ZevoComputeHashKey(const Position& board) {
    uint64_t key = 0;
    // Only occupied squares contribute, so visiting the set bits gives the full-board sum.
    for (U64 occ = board.occupied_bb; occ; occ &= occ - 1) {
        const int sq = LowestSquare(occ);
        key ^= zob_piece[zevo_piece_idx[board.board[sq] & 15]][sq];
    }
    key ^= zob_castle[board.castling & 15];
    // Only the file of the en passant square enters the key, and only when that square is on the
    // board.
    if (board.ep_square >= 0 && board.ep_square < 64) key ^= zob_ep[board.ep_square & 7];
    if (board.turn == BLACKCOLOR) key ^= SIDE_RANDOM;
    return key;
}

ZevoTransEntry* ClassicSearch::table_entries() const { return static_cast<ZevoTransEntry*>(table_.data()); }

void ClassicSearch::ZevoClearTrans() {
    table_.clear();
    tt_date = 0;
}

void ClassicSearch::ZevoIncreaseAge() { tt_date = (tt_date + 1) & 255; }

int ClassicSearch::ZevoTransRetrieve(Position& board, unsigned int* move, int* score, int alpha, int beta, int depth,
                      int ply) {
    const uint64_t key = ZevoComputeHashKey(board);
    ZevoTransEntry* bucket = table_entries() + (key & static_cast<uint64_t>(table_.bucket_mask()));
    ZevoTransEntry* e = nullptr;
    for (int i = 0; i < 4; ++i)
        if (bucket[i].key == key) {
            e = bucket + i;
            break;
        }
    if (!e) return 0;

    // A hit refreshes the entry's age even when it is too shallow to use, so replacement treats it
    // as current. Its move is still reported for ordering.
    e->flags = static_cast<uint8_t>((e->flags & 3) | (tt_date << 2));
    *move = e->move;
    if (e->depth < depth) return 0;

    int s = e->score;
    if (s < -kWinValue)
        s += ply;
    else if (s > kWinValue)
        s -= ply;
    *score = s;

    const int bound = e->flags & 3;
    // An exact bound has both bits: it cuts at or below alpha and at or above beta, and otherwise
    // only supplies the score and returns 0.
    if ((bound & TRANS_UPPER) && s <= alpha) return 1;
    if (bound & TRANS_LOWER) return s >= beta ? 1 : 0;
    return 0;
}

void ClassicSearch::ZevoTransStore(Position& board, unsigned int move, int score, int bound, int depth, int ply) {
    const uint64_t key = ZevoComputeHashKey(board);
    if (score < -kWinValue)
        score -= ply;
    else if (score > kWinValue)
        score += ply;
    // Scores never come near the 16-bit limits; the clamp only keeps a stray one from wrapping.
    if (score > 32767) score = 32767;
    if (score < -32767) score = -32767;

    ZevoTransEntry* bucket = table_entries() + (key & static_cast<uint64_t>(table_.bucket_mask()));
    ZevoTransEntry* slot = nullptr;
    for (int i = 0; i < 4; ++i)
        if (bucket[i].key == key) {
            slot = bucket + i;
            // Storing with no move keeps the move the entry already held.
            if (move == 0) move = slot->move;
            break;
        }
    if (!slot) {
        // An older search's entry goes first; within one age, the shallowest.
        int best_value = -1;
        for (int i = 0; i < 4; ++i) {
            // Example: with tt_date 5, an entry aged 3 at depth 10 rates 2*256+245 = 757, and a
            // current entry at depth 3 rates 252, so the older entry is replaced first.
            const int value = ((tt_date - (bucket[i].flags >> 2)) & 255) * 256 + 255 - bucket[i].depth;
            if (value > best_value) {
                best_value = value;
                slot = bucket + i;
            }
        }
    }
    slot->key = key;
    slot->move = move;
    slot->score = static_cast<int16_t>(score);
    slot->flags = static_cast<uint8_t>((bound | (tt_date << 2)) & 255);
    slot->depth = static_cast<uint8_t>(depth & 255);
}
