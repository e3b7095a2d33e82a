#pragma once

#include "db/access/IGroupsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeGroupsData : public da::IGroupsData
{
public:
    bool getAllGroups(std::vector<da::GroupInfoAndParentId>*) override { return script.call<bool>("getAllGroups"); }
    bool getRootGroupId(da::Groups*) override { return script.call<bool>("getRootGroupId"); }
    bool getAllGroupIds(std::set<std::int32_t>*) override { return script.call<bool>("getAllGroupIds"); }
    bool getGroupDataByUuidAndFqdn(const da::NodeUuid&, std::string_view, da::GroupInfo*) override
    {
        return script.call<bool>("getGroupDataByUuidAndFqdn");
    }
    bool newGroup(da::GroupInfo*, da::EClientConnectionInfo, bool*) override { return script.call<bool>("newGroup"); }
    bool removeGroup(std::int32_t) override { return script.call<bool>("removeGroup"); }
    bool updateGroupFqdnUuid(std::int32_t, const da::NodeInfo&) override
    {
        return script.call<bool>("updateGroupFqdnUuid");
    }
    bool updateGroupParent(std::int32_t, std::int32_t) override { return script.call<bool>("updateGroupParent"); }
    bool getGroupMachineDataFromDb(std::int32_t, da::GroupMachineInfo*) override
    {
        return script.call<bool>("getGroupMachineDataFromDb");
    }
    bool getMachineConnectionAndStatusCheckInfo(std::int32_t, std::tm*, std::tm*) override
    {
        return script.call<bool>("getMachineConnectionAndStatusCheckInfo");
    }
    bool markGroupsWithRemoved(const std::vector<std::int32_t>&, bool) override
    {
        return script.call<bool>("markGroupsWithRemoved");
    }
    bool isGroupRemoved(std::int32_t, bool&) override { return script.call<bool>("isGroupRemoved"); }
    bool updateLocationType(std::int32_t, std::int32_t) override { return script.call<bool>("updateLocationType"); }
    bool updateTenantUuid(std::int32_t, const da::NodeUuid&) override { return script.call<bool>("updateTenantUuid"); }
    bool groupHasAlarms(std::int32_t) override { return script.call<bool>("groupHasAlarms"); }

    FakeDataScript script;
};

}  // namespace vqtest
