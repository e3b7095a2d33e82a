#pragma once

#include <map>
#include <memory>

#include "db/groups/IGroupsManager.h"
#include "support/FakeGroupNode.h"

namespace whtest
{

using FakeNode = vqtest::FakeGroupNode;

// Finds the nodes it was given by id; nothing else is asked of it by the webhooks.
class FakeGroupsManager : public IGroupsManager
{
public:
    std::map<int, std::shared_ptr<FakeNode>> nodes;

    groups::INodePtr findById(int id) override
    {
        auto found = nodes.find(id);
        return found == nodes.end() ? nullptr : found->second;
    }

    groups::INodePtr getRoot() override { return nullptr; }
    groups::INodePtr findByUuid(const boost::uuids::uuid&) override { return nullptr; }
    std::vector<groups::INodePtr> getOrCreateMachinesByName(const std::u16string&) override { return {}; }
    std::optional<da::GroupMachineInfo> getMachineData(int) override { return std::nullopt; }
    void setMachineData(int, const da::GroupMachineInfo&) override {}
    std::optional<std::set<std::u16string>> getMachineTags(int) override { return std::nullopt; }
    void merge(IGroupsManager&, bool) override {}
    std::uint64_t getVersionTag() override { return 0; }
    void verifyAgainstDatabase() override {}
    groups::INodePtr getOrCreateMachine(const NodeInfo&, EClientConnectionInfo) override { return nullptr; }
    void storeNewNode(da::GroupInfo&, EClientConnectionInfo) override {}
    void setParent(const groups::INodePtr&, const groups::INodePtr&) override {}
    groups::INodePtr setKey(const groups::INodePtr&, const NodeInfo&) override { return nullptr; }
    void setLocationType(const groups::INodePtr&, int) override {}
    void setTenantUuid(const groups::INodePtr&, const da::NodeUuid&) override {}
    void removeNode(const groups::INodePtr&) override {}
    bool isRemovableMachine(const groups::INodePtr&) override { return false; }
    void markRemoved(const groups::INodePtr&) override {}
    void flushRemoved() override {}
};

}  // namespace whtest
