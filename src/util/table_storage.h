// The memory of the transposition table: entries of 16 bytes in buckets of four, shared by both
// searches, each of which views the entries in its own layout.
#pragma once

#include <cstddef>

class TableStorage {
public:
    static constexpr std::size_t kEntryBytes = 16;

    TableStorage() = default;
    ~TableStorage();
    TableStorage(const TableStorage&) = delete;
    TableStorage& operator=(const TableStorage&) = delete;

    // Replaces the table by one of the largest power-of-two size in MB not above megabytes (at
    // least 1 MB, at most 16 GB) and clears it. When the machine has less memory free, or the
    // allocation fails, it halves the size down to 1 MB; false when even that fails, leaving no table.
    bool resize(int megabytes);
    void clear();
    void* data() const { return table_; }
    // Entries in all, and the mask that gives the first entry of a key's bucket.
    int entries() const { return entries_; }
    int bucket_mask() const { return entries_ - 4; }
    std::size_t bytes() const { return static_cast<std::size_t>(entries_) * kEntryBytes; }
    // Largest table in bytes that resize may obtain; 0 means no limit. Lets tests exercise the
    // fallback when memory runs short.
    void set_limit(std::size_t bytes) { limit_ = bytes; }

private:
    void release();

    void* table_ = nullptr;
    int entries_ = 0;
    std::size_t limit_ = 0;
};
