#include "events/schema/PathTable.h"

#include <algorithm>

#include "events/schema/StringTable.h"
#include "proto/pbEvents/pbEvents.pb.h"

using events::PrefixedPath;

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

    Entry entry{*parentId, *stringId, *parentId, 0, kNoEntry, 0};
    if (const Entry* parent = find(*parentId))
    {
        entry.locationKind = parent->locationKind;
        entry.textLength = parent->textLength;
        entry.textEntry = parent->textEntry;
        entry.components = parent->components;
    }
    // Components without text (failed conversions) add nothing to the path, so lookups pass over
    // them: a chain of any number of them costs a lookup nothing.
    const std::size_t textSize = strings.text(*stringId).size();
    if (textSize != 0 && entry.textLength != kTooLong)
    {
        if (entry.textLength + textSize > kMaxPathUnits)
        {
            entry.textLength = kTooLong;
            m_reports.push_back({index, PathEntryNote::TextTooLong});
        }
        else
        {
            entry.textLength += static_cast<std::uint32_t>(textSize);
            entry.textEntry = static_cast<std::uint32_t>(m_entries.size());
            ++entry.components;
        }
    }
    m_entries.push_back(entry);
    return true;
}

const PathTable::Entry* PathTable::find(std::uint32_t pathId) const noexcept
{
    if (pathId < m_minPathId)
        return nullptr;
    const std::size_t index = pathId - m_minPathId;
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

std::size_t PathTable::componentCount(std::uint32_t pathId) const noexcept
{
    const Entry* entry = pathId == kNoPath ? nullptr : find(pathId);
    return entry && entry->textLength != kTooLong ? entry->components : 0;
}

std::optional<ResolvedPath> PathTable::resolve(std::uint32_t pathId, const StringTable& strings) const
{
    if (pathId == kNoPath)
        return std::nullopt;
    if (pathId < m_minPathId)
        return ResolvedPath{pathId, {}};
    const Entry* entry = find(pathId);
    if (!entry || entry->textLength == kTooLong)
        return std::nullopt;

    // The length is known, so the text is filled from its end while the chain is walked from the
    // leaf up, visiting only the entries with text. Each step goes to a smaller index.
    ResolvedPath path{entry->locationKind, std::u16string(entry->textLength, u'\0')};
    std::size_t end = path.text.size();
    for (std::uint32_t at = entry->textEntry; at != kNoEntry;)
    {
        const Entry& component = m_entries[at];
        const std::u16string& text = strings.text(component.stringId);
        // Only with another string table than the one the entries were added with.
        if (text.size() > end)
            return std::nullopt;
        end -= text.size();
        std::copy(text.begin(), text.end(), path.text.begin() + static_cast<std::ptrdiff_t>(end));
        const Entry* parent = find(component.parentId);
        at = parent ? parent->textEntry : kNoEntry;
    }
    if (end != 0)
        return std::nullopt;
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
