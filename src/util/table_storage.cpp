#include "util/table_storage.h"

#include <cstring>
#include <new>

#include <fstream>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Aligned to a large page so the kernel can back the table with huge pages: probes land all
// over it, and small pages would cost a TLB miss on most of them.
constexpr std::size_t kPageAlign = 2u << 20;
constexpr std::align_val_t kTableAlign{kPageAlign};
// 2^30 entries: the largest power of two an int entry count holds.
constexpr int kMaxMegabytes = 16384;

// Memory the machine can give now (0 = unknown): a table larger than that would be promised by
// the kernel and then end the engine when it is cleared.
std::size_t free_memory() {
    std::ifstream info("/proc/meminfo");
    const std::string key = "MemAvailable:";
    for (std::string line; std::getline(info, line);)
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) << 10;
    return 0;
}
}  // namespace

TableStorage::~TableStorage() { release(); }

void TableStorage::release() {
    if (table_) ::operator delete[](table_, kTableAlign);
    table_ = nullptr;
    entries_ = 0;
}

bool TableStorage::resize(int megabytes) {
    release();
    if (megabytes > kMaxMegabytes) megabytes = kMaxMegabytes;
    std::size_t count = 65536;
    if (megabytes >= 2) {
        std::size_t p = 4;
        while (static_cast<std::size_t>(megabytes) >= p) p *= 2;
        count = p * 32768;
    }
    const std::size_t available = free_memory();
    for (; count >= 65536; count /= 2) {
        const std::size_t bytes = count * kEntryBytes;
        if (limit_ != 0 && bytes > limit_) continue;
        if (available != 0 && bytes > available && count > 65536) continue;
        void* table = ::operator new[](bytes, kTableAlign, std::nothrow);
        if (!table) continue;
#if defined(MADV_HUGEPAGE)
        if (bytes >= kPageAlign) madvise(table, bytes, MADV_HUGEPAGE);
#endif
        table_ = table;
        entries_ = static_cast<int>(count);
        clear();
        return true;
    }
    return false;
}

void TableStorage::clear() {
    if (table_) std::memset(table_, 0, bytes());
}
