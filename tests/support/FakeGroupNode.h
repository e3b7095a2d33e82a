#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "db/groups/INode.h"

namespace vqtest
{

// A node of the computer-groups tree with a fixed key, id and tenant, no parent and no children, whose
// company group is whatever the test says.
class FakeGroupNode : public groups::INode
{
public:
    FakeGroupNode(int nodeId, da::NodeInfo key, da::NodeUuid tenant = {})
        : m_id(nodeId), m_key(std::move(key)), m_tenant(tenant)
    {
    }

    std::shared_ptr<FakeGroupNode> company;

    const utils::MachineKey& name() const override { return m_key; }
    da::NodeInfo getKey() const override { return m_key; }
    int getId() const override { return m_id; }
    groups::INodePtr getParent() const override { return nullptr; }
    groups::NodeChildren getChildren() const override { return {}; }
    int getLocationType() const override { return 0; }
    void removeChild(const groups::INodePtr&) override {}
    groups::INodePtr getCompanyGroup() const override { return company; }
    da::NodeUuid getTenantUuid() const override { return m_tenant; }
    bool isGroup() const override { return true; }
    bool isCompanyLocation() const override { return company.get() == this; }
    std::uint64_t getKeyHash() const override { return utils::MachineKey::hash(m_key); }

private:
    int m_id;
    da::NodeInfo m_key;
    da::NodeUuid m_tenant;
};

}  // namespace vqtest
