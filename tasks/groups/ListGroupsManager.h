#pragma once

#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "tasks/groups/GroupsManagerBase.h"

namespace groups
{

// A group as the management console lists it.
struct ConsoleGroupEntry
{
    std::u16string name;
    boost::uuids::uuid uuid{};
    boost::uuids::uuid parentUuid{};
    int locationType = 0;
    da::NodeUuid tenantUuid;
};

// A computer as the management console lists it, with the UUID of its static group.
struct ConsoleMachineEntry
{
    std::u16string name;
    boost::uuids::uuid uuid{};
    boost::uuids::uuid parentUuid{};
};

// The tree the console synchronisation received, built in a cache of its own to be merged into the
// database groups manager and thrown away. Nothing is stored; ids are counted from 0.
class ListGroupsManager : public GroupsManagerBase
{
public:
    ListGroupsManager(IReporting& reporting, const std::vector<ConsoleGroupEntry>& groupsList,
                      const std::vector<ConsoleMachineEntry>& machinesList, IGroupsCache* cache);
    ~ListGroupsManager() override;
};

}  // namespace groups
