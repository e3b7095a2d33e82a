#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "db/groups/INode.h"

namespace vqtest
{

// A node of a small computer-groups tree with real parents and children, no company and no tenant.
class FakeTreeNode : public groups::INode
{
public:
    FakeTreeNode(int id, da::NodeInfo key, bool group) : m_id(id), m_key(std::move(key)), m_group(group) {}

    static void link(const std::shared_ptr<FakeTreeNode>& parent, const std::shared_ptr<FakeTreeNode>& child)
    {
        child->m_parent = parent;
        parent->m_children.emplace(child->getKeyHash(), child);
    }

    const utils::MachineKey& name() const override { return m_key; }
    da::NodeInfo getKey() const override { return m_key; }
    int getId() const override { return m_id; }
    groups::INodePtr getParent() const override { return m_parent.lock(); }
    groups::NodeChildren getChildren() const override { return m_children; }
    int getLocationType() const override { return 0; }
    void removeChild(const groups::INodePtr&) override {}
    groups::INodePtr getCompanyGroup() const override { return nullptr; }
    da::NodeUuid getTenantUuid() const override { return {}; }
    bool isGroup() const override { return m_group; }
    bool isCompanyLocation() const override { return false; }
    std::uint64_t getKeyHash() const override { return utils::MachineKey::hash(m_key); }

private:
    int m_id;
    da::NodeInfo m_key;
    bool m_group;
    std::weak_ptr<FakeTreeNode> m_parent;
    groups::NodeChildren m_children;
};

}  // namespace vqtest
