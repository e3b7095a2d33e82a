#pragma once

#include <map>
#include <memory>

#include "tasks/groups/IGroupsManager.h"

namespace whtest
{

// A node with a fixed key, id and tenant whose company group is whatever the test says.
class FakeNode : public groups::INode
{
public:
    FakeNode(int nodeId, NodeInfo key, da::NodeUuid tenant) : m_id(nodeId), m_key(std::move(key)), m_tenant(tenant) {}

    std::shared_ptr<FakeNode> company;

    int id() const override { return m_id; }
    const MachineKey& name() const override { return m_key; }
    NodeInfo getKey() const override { return m_key; }
    int getId() const override { return m_id; }
    groups::INodePtr getParent() const override { return nullptr; }
    groups::NodeChildren getChildren() const override { return {}; }
    int getLocationType() const override { return 0; }
    void removeChild(const groups::INodePtr&) override {}
    groups::INodePtr getCompanyGroup() const override { return company; }
    da::NodeUuid getTenantUuid() const override { return m_tenant; }
    bool isGroup() const override { return true; }
    bool isCompanyLocation() const override { return company.get() == this; }
    std::uint64_t getKeyHash() const override { return MachineKey::hash(m_key); }

private:
    int m_id;
    NodeInfo m_key;
    da::NodeUuid m_tenant;
};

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
