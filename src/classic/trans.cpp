#include "classic/trans.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "classic/sungnext.h"

uint64_t zob_piece[12][64];
uint64_t zob_castle[16];
uint64_t zob_ep[8];

ZevoTransEntry* tt = nullptr;
int tt_size = 0;
int tt_mask = 0;
int tt_date = 0;

namespace {
uint64_t random_next = 1;
std::size_t alloc_limit = 0;
// Aligned to a large page so the kernel can back the table with huge pages: probes land all
// over it, and small pages would cost a TLB miss on most of them.
constexpr std::size_t kPageAlign = 2u << 20;
constexpr std::align_val_t kTableAlign{kPageAlign};
constexpr int kWinValue = 32766;

ZevoTransEntry* allocate_entries(std::size_t count) {
    const std::size_t bytes = count * sizeof(ZevoTransEntry);
    if (alloc_limit != 0 && bytes > alloc_limit) return nullptr;
    void* table = ::operator new[](bytes, kTableAlign, std::nothrow);
#if defined(MADV_HUGEPAGE)
    if (table && bytes >= kPageAlign) madvise(table, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<ZevoTransEntry*>(table);
}

void free_entries() {
    if (tt) ::operator delete[](tt, kTableAlign);
    tt = nullptr;
    tt_size = 0;
    tt_mask = 0;
}
}  // namespace

uint64_t Random64() {
    random_next = random_next * 1103515245ULL + 12345ULL;
    return random_next;
}

void ZevoInit() {
    // Restart the sequence so the keys never depend on how often start-up ran.
    random_next = 1;
    for (auto& row : zob_piece)
        for (uint64_t& v : row) v = Random64();
    for (uint64_t& v : zob_castle) v = Random64();
    for (uint64_t& v : zob_ep) v = Random64();
    ZevoAllocTrans(16);
    ZevoClearTrans();
}

uint64_t ZevoComputeHashKey(const charboard_typ& board) {
    uint64_t key = 0;
    // Only occupied squares contribute, so visiting the set bits gives the full-board sum.
    for (U64 occ = board.abitpos; occ; occ &= occ - 1) {
        const int sq = LowestSquare(occ);
        key ^= zob_piece[zevo_piece_idx[board.board[sq] & 15]][sq];
    }
    key ^= zob_castle[board.castle & 15];
    if (board.enpass >= 0 && board.enpass < 64) key ^= zob_ep[board.enpass & 7];
    if (board.turn == BLACKCOLOR) key ^= SIDE_RANDOM;
    return key;
}

void ZevoAllocTrans(int megabytes) {
    free_entries();
    // Keeps the entry count within int range whatever the caller asks.
    if (megabytes > 2047) megabytes = 2047;
    std::size_t count = 65536;
    if (megabytes >= 2) {
        std::size_t p = 4;
        while (static_cast<std::size_t>(megabytes) >= p) p *= 2;
        count = p * 32768;
    }
    ZevoTransEntry* table = nullptr;
    for (; count >= 65536; count /= 2) {
        table = allocate_entries(count);
        if (table) break;
    }
    if (!table) {
        std::fputs("Error: cannot allocate hash table\n", stderr);
        std::exit(1);
    }
    tt = table;
    tt_size = static_cast<int>(count);
    tt_mask = tt_size - 4;
    ZevoClearTrans();
}

void ZevoClearTrans() {
    if (tt) std::memset(static_cast<void*>(tt), 0, sizeof(ZevoTransEntry) * static_cast<std::size_t>(tt_size));
    tt_date = 0;
}

void ZevoIncreaseAge() { tt_date = (tt_date + 1) & 255; }

void ZevoSetTransLimit(std::size_t bytes) { alloc_limit = bytes; }

int ZevoTransRetrieve(charboard_typ& board, unsigned int* move, int* score, int alpha, int beta, int depth,
                      int ply) {
    const uint64_t key = ZevoComputeHashKey(board);
    ZevoTransEntry* bucket = tt + (key & static_cast<uint64_t>(tt_mask));
    ZevoTransEntry* e = nullptr;
    for (int i = 0; i < 4; ++i)
        if (bucket[i].key == key) {
            e = bucket + i;
            break;
        }
    if (!e) return 0;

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
    if ((bound & TRANS_UPPER) && s <= alpha) return 1;
    if (bound & TRANS_LOWER) return s >= beta ? 1 : 0;
    return 0;
}

void ZevoTransStore(charboard_typ& board, unsigned int move, int score, int bound, int depth, int ply) {
    const uint64_t key = ZevoComputeHashKey(board);
    if (score < -kWinValue)
        score -= ply;
    else if (score > kWinValue)
        score += ply;
    // Scores never come near the 16-bit limits; the clamp only keeps a stray one from wrapping.
    if (score > 32767) score = 32767;
    if (score < -32767) score = -32767;

    ZevoTransEntry* bucket = tt + (key & static_cast<uint64_t>(tt_mask));
    ZevoTransEntry* slot = nullptr;
    for (int i = 0; i < 4; ++i)
        if (bucket[i].key == key) {
            slot = bucket + i;
            if (move == 0) move = slot->move;
            break;
        }
    if (!slot) {
        // An older search's entry goes first; within one age, the shallowest.
        int best_value = -1;
        for (int i = 0; i < 4; ++i) {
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
