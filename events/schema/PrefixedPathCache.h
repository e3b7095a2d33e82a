#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "events/model/PrefixedPath.h"

namespace bundle
{

class PathTable;
class StringTable;

// The prefixed paths of one bundle's path ids, each assembled, lower-cased and split once however
// many records name it: a bundle names the same few files and images over and over. Gives exactly
// what PathTable::resolvePrefixed gives. The texts it keeps are bounded by maxCachedUnits; past
// that, ids are resolved each time as without it. Cleared whenever the tables change. One thread.
class PrefixedPathCache
{
public:
    // 2 MiB of UTF-16 text.
    static constexpr std::size_t kDefaultMaxCachedUnits = std::size_t{1} << 20;

    explicit PrefixedPathCache(std::size_t maxCachedUnits = kDefaultMaxCachedUnits) : m_maxCachedUnits(maxCachedUnits)
    {
    }

    // The path of pathId into `path`, as table.resolvePrefixed(pathId, strings) gives it; false (path
    // untouched) where that gives nullopt. Between two clears, table and strings must stay the same.
    bool resolve(const PathTable& table, const StringTable& strings, std::uint32_t pathId, events::PrefixedPath& path);

    // Forgets every path; the next lookups may name another table.
    void clear() noexcept;

    std::size_t cachedCount() const noexcept { return m_paths.size(); }
    std::size_t cachedUnits() const noexcept { return m_cachedUnits; }

private:
    static constexpr std::uint32_t kUnknown = 0;

    std::size_t m_maxCachedUnits;
    // By path id less the table's minimum: kUnknown, or the index in m_paths plus one.
    std::vector<std::uint32_t> m_slots;
    std::vector<events::PrefixedPath> m_paths;
    std::size_t m_cachedUnits = 0;
};

}  // namespace bundle
