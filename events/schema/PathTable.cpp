#include "events/schema/PathTable.h"

#include "events/schema/StringTable.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

PathTable PathTable::fromBundle(const pbEvents::EventLog& bundle, const StringTable& strings)
{
    // minPathId travels as int32 but means an unsigned number.
    PathTable table(bundle.has_minpathid() ? static_cast<std::uint32_t>(bundle.minpathid()) : kDefaultMinPathId);
    table.m_entries.reserve(static_cast<std::size_t>(bundle.pathentries_size()));
    for (const pbEvents::PathEntry& entry : bundle.pathentries())
    {
        table.add(entry.has_parentid() ? std::optional<std::uint32_t>(entry.parentid()) : std::nullopt,
                  entry.has_stringid() ? std::optional<std::uint32_t>(entry.stringid()) : std::nullopt, strings);
    }
    return table;
}

bool PathTable::add(std::optional<std::uint32_t> parentId, std::optional<std::uint32_t> stringId,
                    const StringTable& strings)
{
    const std::size_t index = m_examined++;
    if (!parentId || !stringId)
    {
        m_reports.push_back({index, PathEntryNote::InvalidEntry});
        return false;
    }
    // Counted in 64 bits: a minPathId near 2^32 must not wrap and admit any parent.
    const std::uint64_t ownId = std::uint64_t{m_minPathId} + m_entries.size();
    if (std::uint64_t{*parentId} >= ownId)
    {
        m_reports.push_back({index, PathEntryNote::InvalidParent});
        return false;
    }
    if (*stringId == StringTable::kErrorId)
    {
        m_reports.push_back({index, PathEntryNote::ErrorText});
    }
    else if (!strings.namesEntry(*stringId))
    {
        m_reports.push_back({index, PathEntryNote::UnknownStringId});
        return false;
    }
    m_entries.push_back({*parentId, *stringId});
    return true;
}

std::optional<ResolvedPath> PathTable::resolve(std::uint32_t pathId, const StringTable& strings) const
{
    if (pathId == kNoPath)
        return std::nullopt;
    if (pathId < m_minPathId)
        return ResolvedPath{pathId, {}};
    std::size_t index = pathId - m_minPathId;
    if (index >= m_entries.size())
        return std::nullopt;

    // Collect the chain leaf to root without recursion. Each step goes to a smaller index, so the
    // walk takes at most as many steps as there are entries; the bound makes that explicit.
    std::vector<std::size_t> chain;
    chain.push_back(index);
    std::uint32_t parent = m_entries[index].parentId;
    while (parent >= m_minPathId)
    {
        const std::size_t parentIndex = parent - m_minPathId;
        if (parentIndex >= index || chain.size() > m_entries.size())
            return std::nullopt;
        chain.push_back(parentIndex);
        index = parentIndex;
        parent = m_entries[index].parentId;
    }

    ResolvedPath path{parent, {}};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const std::u16string& text = strings.text(m_entries[*it].stringId);
        if (path.text.size() + text.size() > kMaxPathUnits)
            return std::nullopt;
        path.text += text;
    }
    return path;
}

std::optional<PrefixedPath> PathTable::resolvePrefixed(std::uint32_t pathId, const StringTable& strings) const
{
    auto path = resolve(pathId, strings);
    if (!path)
        return std::nullopt;
    return PrefixedPath(path->locationKind, std::move(path->text));
}

}  // namespace bundle
