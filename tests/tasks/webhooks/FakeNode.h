#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "tasks/groups/INode.h"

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

}  // namespace whtest
