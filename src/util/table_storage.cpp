#include "util/table_storage.h"

#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Aligned to a large page so the kernel can back the table with huge pages: probes land all
// over it, and small pages would cost a TLB miss on most of them.
constexpr std::size_t kPageAlign = 2u << 20;
constexpr std::align_val_t kTableAlign{kPageAlign};
}  // namespace

TableStorage::~TableStorage() { release(); }

void TableStorage::release() {
    if (table_) ::operator delete[](table_, kTableAlign);
    table_ = nullptr;
    entries_ = 0;
}

bool TableStorage::resize(int megabytes) {
    release();
    // Keeps the entry count within int range whatever the caller asks.
    if (megabytes > 2047) megabytes = 2047;
    std::size_t count = 65536;
    if (megabytes >= 2) {
        std::size_t p = 4;
        while (static_cast<std::size_t>(megabytes) >= p) p *= 2;
        count = p * 32768;
    }
    for (; count >= 65536; count /= 2) {
        const std::size_t bytes = count * kEntryBytes;
        if (limit_ != 0 && bytes > limit_) continue;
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
