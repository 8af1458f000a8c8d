#include "search/transposition_table.h"

#include <atomic>

#include "search/score.h"
#include "util/table_storage.h"

// Two words per slot: the key is stored xor-ed with the data, so a slot torn by two threads
// writing at once fails the key test instead of pairing one position with another's data.
struct TranspositionTable::Slot {
    std::atomic<uint64_t> check;
    std::atomic<uint64_t> data;
};
static_assert(sizeof(TranspositionTable::Slot) == TableStorage::kEntryBytes, "a slot takes one entry of the shared storage");
static_assert(std::atomic<uint64_t>::is_always_lock_free);

TranspositionTable::Slot* TranspositionTable::bucket_of(uint64_t key) const {
    // The storage is plain bytes from the allocator; both modes view it through their own entry.
    return slots_ + (key & mask_);
}

namespace {

// Data word: move 30 bits, score 16, depth + 1 8, bound 2, generation 8.
inline uint64_t pack(unsigned move, int score, int depth, int bound, unsigned gen) {
    return (static_cast<uint64_t>(move & 0x3fffffffu)) |
           (static_cast<uint64_t>(static_cast<uint16_t>(score)) << 30) |
           (static_cast<uint64_t>((depth + 1) & 0xff) << 46) | (static_cast<uint64_t>(bound & 3) << 54) |
           (static_cast<uint64_t>(gen & 0xff) << 56);
}
inline unsigned data_move(uint64_t d) { return static_cast<unsigned>(d & 0x3fffffffu); }
inline int data_score(uint64_t d) { return static_cast<int16_t>(static_cast<uint16_t>(d >> 30)); }
inline int data_depth(uint64_t d) { return static_cast<int>((d >> 46) & 0xff) - 1; }
inline int data_bound(uint64_t d) { return static_cast<int>((d >> 54) & 3); }
inline unsigned data_gen(uint64_t d) { return static_cast<unsigned>(d >> 56); }

inline int score_to_table(int s, int ply) {
    if (s >= MATE_IN_MAX) return s + ply;
    if (s <= MATED_IN_MAX) return s - ply;
    return s;
}
inline int score_from_table(int s, int ply) {
    if (s >= MATE_IN_MAX) return s - ply;
    if (s <= MATED_IN_MAX) return s + ply;
    return s;
}
}  // namespace

void TranspositionTable::new_search() {
    slots_ = static_cast<Slot*>(storage_.data());
    mask_ = static_cast<uint64_t>(storage_.bucket_mask());
    generation_.store((generation_.load(std::memory_order_relaxed) + 1) & 0xff);
}

void TranspositionTable::prefetch(uint64_t key) const { __builtin_prefetch(bucket_of(key)); }

bool TranspositionTable::probe(uint64_t key, int ply, TableHit& hit) const {
    Slot* b = bucket_of(key);
    for (int i = 0; i < 4; ++i) {
        const uint64_t d = b[i].data.load(std::memory_order_relaxed);
        const uint64_t c = b[i].check.load(std::memory_order_relaxed);
        if ((c ^ d) != key || data_bound(d) == 0) continue;
        hit.move = data_move(d);
        hit.score = score_from_table(data_score(d), ply);
        hit.depth = data_depth(d);
        hit.bound = data_bound(d);
        return true;
    }
    return false;
}

void TranspositionTable::store(uint64_t key, int ply, unsigned int move, int score, int bound, int depth) {
    const unsigned gen = generation_.load(std::memory_order_relaxed);
    Slot* b = bucket_of(key);
    Slot* victim = nullptr;
    int worst = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        const uint64_t d = b[i].data.load(std::memory_order_relaxed);
        const uint64_t c = b[i].check.load(std::memory_order_relaxed);
        if ((c ^ d) == key && data_bound(d) != 0) {
            // A deeper entry of this search survives a shallow non-exact result of the same position.
            if (bound != BOUND_EXACT && depth < data_depth(d) - 2 && data_gen(d) == gen) return;
            if (move == 0) move = data_move(d);
            victim = b + i;
            break;
        }
        // Older generations go first, then the shallowest; age counts in plies of depth.
        const int age = static_cast<int>((gen - data_gen(d)) & 0xff);
        const int value = data_bound(d) == 0 ? -(1 << 20) : data_depth(d) - 8 * age;
        if (value < worst) {
            worst = value;
            victim = b + i;
        }
    }
    int s = score_to_table(score, ply);
    if (s > 32767) s = 32767;
    if (s < -32767) s = -32767;
    if (depth > 250) depth = 250;
    if (depth < -1) depth = -1;
    const uint64_t d = pack(move, s, depth, bound, gen);
    victim->data.store(d, std::memory_order_relaxed);
    victim->check.store(key ^ d, std::memory_order_relaxed);
}

int TranspositionTable::hashfull() const {
    if (!storage_.data() || storage_.entries() < 1000) return 0;
    const unsigned gen = generation_.load(std::memory_order_relaxed);
    const Slot* s = static_cast<const Slot*>(storage_.data());
    int used = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t d = s[i].data.load(std::memory_order_relaxed);
        if (data_bound(d) != 0 && data_gen(d) == gen) ++used;
    }
    return used;
}
