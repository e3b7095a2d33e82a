/*
 * Fronts a path table with a two-level store: a slot per accepted entry leads to a finished path.
 * A lookup bypasses the store for ids that name no entry, copies a stored path on a hit, and
 * otherwise asks the table and keeps the result while the unit budget allows. Slots carry no mark
 * of their table, so clear() must come before another table is used.
 */
#include "events/schema/PrefixedPathCache.h"

#include <optional>
#include <utility>

#include "events/schema/PathTable.h"

namespace bundle
{

bool PrefixedPathCache::resolve(const PathTable& table, const StringTable& strings, std::uint32_t pathId,
                                events::PrefixedPath& path)
{
    // Location kinds, kNoPath and ids past the table cost the table nothing to resolve: only the
    // entries are kept.
    if (pathId < table.minPathId() || pathId - table.minPathId() >= table.acceptedCount())
    {
        std::optional<events::PrefixedPath> resolved = table.resolvePrefixed(pathId, strings);
        if (!resolved)
            return false;
        path = std::move(*resolved);
        return true;
    }
    const std::size_t index = pathId - table.minPathId();
    // Slots grow with the table; those already filled keep their values and new ones start as
    // kUnknown.
    if (m_slots.size() < table.acceptedCount())
        m_slots.resize(table.acceptedCount(), kUnknown);
    if (const std::uint32_t slot = m_slots[index]; slot != kUnknown)
    {
        path = m_paths[slot - 1];
        return true;
    }
    std::optional<events::PrefixedPath> resolved = table.resolvePrefixed(pathId, strings);
    // A failure leaves the slot at kUnknown, so the table is asked again next time.
    if (!resolved)
        return false;
    const std::size_t units = resolved->relativePath().size();
    // The stored units never exceed the maximum, so this subtraction cannot wrap. With a maximum
    // of 10 and 7 stored, a path of 4 units is returned but not kept, while a later one of 3 still
    // fits.
    if (units > m_maxCachedUnits - m_cachedUnits)
    {
        path = std::move(*resolved);
        return true;
    }
    m_cachedUnits += units;
    m_paths.push_back(*resolved);
    // Taken after the push, the size is the new index plus one, which keeps 0 free for kUnknown.
    m_slots[index] = static_cast<std::uint32_t>(m_paths.size());
    path = std::move(*resolved);
    return true;
}

void PrefixedPathCache::clear() noexcept
{
    m_slots.clear();
    m_paths.clear();
    m_cachedUnits = 0;
}

}  // namespace bundle
