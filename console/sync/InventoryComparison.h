#pragma once

#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "console/connector/TalisoRecords.h"

namespace console_sync
{

// UUIDs compare as 16 unsigned bytes from the first on; groups by UUID then parent, computers by UUID then
// static group.
bool lessGroup(const taliso::Group& a, const taliso::Group& b);
bool lessMachine(const taliso::Machine& a, const taliso::Machine& b);
void sortGroups(std::vector<taliso::Group>& groups);
void sortMachines(std::vector<taliso::Machine>& machines);

// What changed between two sorted snapshots, by UUID: entries only in the new one, only in the old one, and
// in both with another parent (group) or static group (computer).
struct SnapshotChanges
{
    std::vector<boost::uuids::uuid> added;
    std::vector<boost::uuids::uuid> removed;
    std::vector<boost::uuids::uuid> moved;

    bool empty() const { return added.empty() && removed.empty() && moved.empty(); }
};
SnapshotChanges compareGroups(const std::vector<taliso::Group>& before, const std::vector<taliso::Group>& now);
SnapshotChanges compareMachines(const std::vector<taliso::Machine>& before, const std::vector<taliso::Machine>& now);

// The UUIDs joined by ", ": at most eleven, then "..." when more remain.
std::string formatUuidList(const std::vector<boost::uuids::uuid>& uuids);

}  // namespace console_sync
