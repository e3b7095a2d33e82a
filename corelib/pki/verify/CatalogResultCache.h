#pragma once

#include <cstdint>
#include <mutex>

#include "corelib/pki/verify/FileTrustInfo.h"

namespace corelib
{

// Verified catalog signers by catalog path, for the life of one verification context. A miss keeps the cache
// locked until the caller inserts the catalog's record or unlocks, so one catalog is verified by one thread
// at a time and the others then find its record.
class CatalogResultCache
{
public:
    static constexpr std::uint64_t kBuckets = 1009;

    CatalogResultCache() noexcept = default;
    CatalogResultCache(const CatalogResultCache&) = delete;
    CatalogResultCache& operator=(const CatalogResultCache&) = delete;
    // Frees every key and record.
    ~CatalogResultCache();

    // True with the record on a hit (the cache unlocked); false on a miss, with the cache left locked
    // (unless record is null: then nothing is locked).
    bool lookupOrLock(const wchar_t* path, FileTrustInfo** record) noexcept;
    // Takes the record over; for a path already present it is released and the cached one stays. Takes the
    // lock and leaves it once, so the hold of a miss remains until unlock. False when memory runs out.
    bool insert(const wchar_t* path, FileTrustInfo* record) noexcept;
    void unlock() noexcept;
    void clear() noexcept;
    std::int64_t size() const noexcept { return m_count; }

    static std::uint64_t hashPath(const wchar_t* path) noexcept;

private:
    struct Entry
    {
        wchar_t* path;
        FileTrustInfo* record;
        std::uint64_t hash;
        Entry* next;
    };

    Entry* find(const wchar_t* path, std::uint64_t hash) const noexcept;

    std::recursive_mutex m_lock;
    std::int64_t m_count = 0;
    Entry* m_buckets[kBuckets] = {};
};

}  // namespace corelib
