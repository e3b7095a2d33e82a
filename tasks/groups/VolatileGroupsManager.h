#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tasks/groups/GroupsManagerBase.h"

namespace utils
{
class ConfigurationManager;
}

namespace groups
{

// The tree of the configuration section "MockGroups", for servers started with the mock-groups option: built
// in a cache of its own, merged into the database groups manager and thrown away. Ids are counted from 1.
//
// Each key of a section is a number N and each value "name:uuid,kind,locationType" (kind 0 a computer, any
// other a group); a group's children are the entries of the section "Group-N". A malformed entry ends the
// constructor with std::runtime_error.
class VolatileGroupsManager : public GroupsManagerBase
{
public:
    VolatileGroupsManager(IReporting& reporting, const utils::ConfigurationManager* configuration, IGroupsCache* cache);
    ~VolatileGroupsManager() override;

private:
    std::vector<groups::INodePtr> readSection(const std::string& section, int depth);

    const utils::ConfigurationManager* m_configuration;
    // The sections being read, so that a section listed inside itself is refused instead of read forever.
    std::set<std::string> m_reading;
};

std::unique_ptr<VolatileGroupsManager>
makeVolatileGroupsManager(IReporting& reporting, const utils::ConfigurationManager* configuration, IGroupsCache* cache);

}  // namespace groups
