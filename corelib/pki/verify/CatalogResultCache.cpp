/*
 * Keeps signer records in a chained hash table keyed by path, with one recursive mutex over the
 * buckets and the count. A caller looks a path up first; after a miss it still holds the mutex, so
 * insert on the same thread locks it a second time and gives back only that second hold. The
 * caller's own unlock then lets other threads in. Stored records belong to the table until clear
 * or the destructor frees them.
 */
#include "corelib/pki/verify/CatalogResultCache.h"

#include <cstdlib>
#include <cwchar>

namespace corelib
{

CatalogResultCache::~CatalogResultCache()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    clear();
}

std::uint64_t CatalogResultCache::hashPath(const wchar_t* path) noexcept
{
    if (path == nullptr)
        return 0;
    std::uint64_t hash = 0x7FFFFFFF;
    // Unsigned arithmetic wraps on long paths. For "A" the result is 2147483647 * 101 + 65 =
    // 216895848412, which falls in bucket 639 of 1009.
    for (; *path != 0; ++path)
        hash = hash * 101 + static_cast<std::uint64_t>(*path);
    return hash;
}

CatalogResultCache::Entry* CatalogResultCache::find(const wchar_t* path, std::uint64_t hash) const noexcept
{
    for (Entry* entry = m_buckets[hash % kBuckets]; entry != nullptr; entry = entry->next)
    {
        // Comparing the stored hash first spares most string comparisons; wcscmp then settles
        // collisions and is case-sensitive.
        if (entry->hash == hash && std::wcscmp(entry->path, path) == 0)
            return entry;
    }
    return nullptr;
}

bool CatalogResultCache::lookupOrLock(const wchar_t* path, FileTrustInfo** record) noexcept
{
    if (record == nullptr)
        return false;
    m_lock.lock();
    if (path != nullptr)
    {
        if (Entry* entry = find(path, hashPath(path)))
        {
            *record = entry->record;
            m_lock.unlock();
            return true;
        }
    }
    // A null path also ends here with the mutex held, so it needs the matching unlock too.
    return false;
}

bool CatalogResultCache::insert(const wchar_t* path, FileTrustInfo* record) noexcept
{
    m_lock.lock();
    bool ok = true;
    const std::uint64_t hash = hashPath(path);
    // When the record passed in is the very one already cached, it must not be freed, since the
    // table still points to it.
    if (path == nullptr || find(path, hash) != nullptr)
    {
        // The cache owns what it is given: a second record for a path is released, not leaked.
        if (record != nullptr && (path == nullptr || find(path, hash)->record != record))
            FileTrustInfo::free(record);
    }
    else
    {
        const std::size_t length = std::wcslen(path);
        auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
        auto* entry = static_cast<Entry*>(std::malloc(sizeof(Entry)));
        // Nothing is linked yet, so a failure leaves the table unchanged and the record neither
        // stored nor freed.
        if (copy == nullptr || entry == nullptr)
        {
            std::free(copy);
            std::free(entry);
            ok = false;
        }
        else
        {
            std::wmemcpy(copy, path, length + 1);
            Entry*& head = m_buckets[hash % kBuckets];
            *entry = Entry{copy, record, hash, head};
            head = entry;
            ++m_count;
        }
    }
    m_lock.unlock();
    return ok;
}

void CatalogResultCache::unlock() noexcept
{
    m_lock.unlock();
}

void CatalogResultCache::clear() noexcept
{
    // The destructor already holds the mutex when it calls this, which works only because the
    // mutex is recursive. Record pointers handed out by earlier hits dangle afterwards.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (Entry*& head : m_buckets)
    {
        while (head != nullptr)
        {
            Entry* next = head->next;
            std::free(head->path);
            FileTrustInfo::free(head->record);
            std::free(head);
            head = next;
        }
    }
    m_count = 0;
}

}  // namespace corelib
