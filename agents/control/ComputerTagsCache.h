#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class IReporting;

namespace events
{
class IComputerGroupsLookup;
}  // namespace events

namespace control_channel
{

// The computers' tags as the computer-info job compares them, read from the groups on first use. Lives in
// the control channel's strand and has no lock of its own; an entry nobody read during a whole
// housekeeping period goes at the next tick.
class ComputerTagsCache
{
public:
    ComputerTagsCache(IReporting& reporting, const events::IComputerGroupsLookup* groups);

    std::vector<std::string> getTags(int computerId);
    void evictIdle();
    void remove(int computerId);
    std::size_t size() const noexcept { return m_entries.size(); }

private:
    struct Entry
    {
        std::vector<std::string> tags;
        bool used = false;
    };

    IReporting& m_reporting;
    const events::IComputerGroupsLookup* m_groups;
    std::unordered_map<int, Entry> m_entries;
};

}  // namespace control_channel
