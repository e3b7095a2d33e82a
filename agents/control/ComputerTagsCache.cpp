/*
 * Caches each computer's tags as UTF-8 text and drops entries that go unread. getTags marks an
 * entry as used, and evictIdle clears the marks and erases what was not marked.
 */
#include "agents/control/ComputerTagsCache.h"

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "events/pipeline/IComputerGroupsLookup.h"

using events::IComputerGroupsLookup;

namespace control_channel
{

ComputerTagsCache::ComputerTagsCache(IReporting& reporting, const IComputerGroupsLookup* groups)
    : m_reporting(reporting), m_groups(groups)
{
}

std::vector<std::string> ComputerTagsCache::getTags(int computerId)
{
    if (auto found = m_entries.find(computerId); found != m_entries.end())
    {
        found->second.used = true;
        return found->second.tags;
    }
    // A computer without stored tags gets an empty entry, which spares the next poll the lookup
    // too.
    Entry entry;
    entry.used = true;
    if (const auto stored = m_groups->getComputerTags(computerId))
        for (const std::u16string& tag : *stored)
            entry.tags.push_back(utils::toUtf8(tag));
    return m_entries.emplace(computerId, std::move(entry)).first->second.tags;
}

// An entry read before one tick survives it with its mark cleared, and goes at the following tick
// unless getTags marks it again.
void ComputerTagsCache::evictIdle()
{
    std::size_t removed = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();)
    {
        if (it->second.used)
        {
            it->second.used = false;
            ++it;
        }
        else
        {
            it = m_entries.erase(it);
            ++removed;
        }
    }
    if (removed > 0)
        m_reporting.debug("ComputerTagsCache: removed {} unused entries", removed);
}

// The next getTags reads the tags afresh; an id that is not cached is ignored.
void ComputerTagsCache::remove(int computerId)
{
    m_entries.erase(computerId);
}

}  // namespace control_channel
