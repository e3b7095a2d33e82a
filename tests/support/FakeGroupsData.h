/*
 * Plays the stored computer groups for a test without keeping any group. Writes such as creating,
 * moving or removing a group are recorded by name only, and the reads return what the script holds
 * for them. A test that needs a read to reflect an earlier write has to change the scripted answer
 * between the two.
 */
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
    std::vector<da::GroupInfoAndParentId> getAllGroups() override
    {
        return script.call<std::vector<da::GroupInfoAndParentId>>("getAllGroups");
    }
    std::optional<da::Groups> getRootGroupId() override
    {
        // No answer means std::nullopt, that is, no root group; a scripted one must be a
        // std::optional<da::Groups>, not a bare da::Groups.
        return script.call<std::optional<da::Groups>>("getRootGroupId");
    }
    std::set<std::int32_t> getAllGroupIds() override { return script.call<std::set<std::int32_t>>("getAllGroupIds"); }
    std::optional<da::GroupInfo> getGroupDataByUuidAndFqdn(const da::NodeUuid&, std::string_view) override
    {
        return script.call<std::optional<da::GroupInfo>>("getGroupDataByUuidAndFqdn");
    }
    da::NewGroup newGroup(const da::GroupInfo&, da::EClientConnectionInfo) override
    {
        // Every call returns the same scripted value, so creating two groups yields equal results
        // unless the answer is changed in between.
        return script.call<da::NewGroup>("newGroup");
    }
    void removeGroup(std::int32_t) override { return script.call<void>("removeGroup"); }
    void updateGroupFqdnUuid(std::int32_t, const da::NodeInfo&) override
    {
        return script.call<void>("updateGroupFqdnUuid");
    }
    void updateGroupParent(std::int32_t, std::int32_t) override { return script.call<void>("updateGroupParent"); }
    std::optional<da::GroupMachineInfo> getGroupMachineDataFromDb(std::int32_t) override
    {
        return script.call<std::optional<da::GroupMachineInfo>>("getGroupMachineDataFromDb");
    }
    std::optional<da::MachineContactTimes> getMachineConnectionAndStatusCheckInfo(std::int32_t) override
    {
        return script.call<std::optional<da::MachineContactTimes>>("getMachineConnectionAndStatusCheckInfo");
    }
    void markGroupsWithRemoved(const std::vector<std::int32_t>&, bool) override
    {
        // Neither the ids nor the flag reach isGroupRemoved, which goes on returning its own
        // answer.
        return script.call<void>("markGroupsWithRemoved");
    }
    std::optional<bool> isGroupRemoved(std::int32_t) override
    {
        // Keeps std::nullopt apart from a known false. Scripting a plain true stores a bool and
        // fails the cast; std::optional<bool>(true) is needed.
        return script.call<std::optional<bool>>("isGroupRemoved");
    }
    void updateLocationType(std::int32_t, std::int32_t) override { return script.call<void>("updateLocationType"); }
    void updateTenantUuid(std::int32_t, const da::NodeUuid&) override { return script.call<void>("updateTenantUuid"); }
    bool groupHasAlarms(std::int32_t) override { return script.call<bool>("groupHasAlarms"); }

    FakeDataScript script;
};

}  // namespace vqtest
