#include "console/sync/InventoryComparison.h"

#include <algorithm>
#include <cstring>

#include <boost/uuid/uuid_io.hpp>

namespace console_sync
{

namespace
{

constexpr std::size_t kListedUuids = 11;

int compareUuids(const boost::uuids::uuid& a, const boost::uuids::uuid& b)
{
    return std::memcmp(a.data, b.data, 16);
}

template <typename Entry, typename Parent>
SnapshotChanges compareSnapshots(const std::vector<Entry>& before, const std::vector<Entry>& now, Parent parent)
{
    SnapshotChanges changes;
    auto old = before.begin();
    auto current = now.begin();
    while (old != before.end() && current != now.end())
    {
        const int order = compareUuids(current->uuid, old->uuid);
        if (order < 0)
            changes.added.push_back((current++)->uuid);
        else if (order > 0)
            changes.removed.push_back((old++)->uuid);
        else
        {
            if (parent(*current) != parent(*old))
                changes.moved.push_back(current->uuid);
            ++old;
            ++current;
        }
    }
    for (; current != now.end(); ++current)
        changes.added.push_back(current->uuid);
    for (; old != before.end(); ++old)
        changes.removed.push_back(old->uuid);
    return changes;
}

}  // namespace

bool lessGroup(const taliso::Group& a, const taliso::Group& b)
{
    const int order = compareUuids(a.uuid, b.uuid);
    return order != 0 ? order < 0 : compareUuids(a.parentUuid, b.parentUuid) < 0;
}

bool lessMachine(const taliso::Machine& a, const taliso::Machine& b)
{
    const int order = compareUuids(a.uuid, b.uuid);
    return order != 0 ? order < 0 : compareUuids(a.staticGroupUuid, b.staticGroupUuid) < 0;
}

void sortGroups(std::vector<taliso::Group>& groups)
{
    std::sort(groups.begin(), groups.end(), lessGroup);
}

void sortMachines(std::vector<taliso::Machine>& machines)
{
    std::sort(machines.begin(), machines.end(), lessMachine);
}

SnapshotChanges compareGroups(const std::vector<taliso::Group>& before, const std::vector<taliso::Group>& now)
{
    return compareSnapshots(before, now, [](const taliso::Group& group) { return group.parentUuid; });
}

SnapshotChanges compareMachines(const std::vector<taliso::Machine>& before, const std::vector<taliso::Machine>& now)
{
    return compareSnapshots(before, now, [](const taliso::Machine& machine) { return machine.staticGroupUuid; });
}

std::string formatUuidList(const std::vector<boost::uuids::uuid>& uuids)
{
    std::string text;
    const std::size_t listed = std::min(uuids.size(), kListedUuids);
    for (std::size_t i = 0; i < listed; ++i)
    {
        if (i != 0)
            text += ", ";
        text += boost::uuids::to_string(uuids[i]);
    }
    if (uuids.size() > kListedUuids)
        text += "...";
    return text;
}

}  // namespace console_sync
