#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "db/groups/INode.h"

namespace vqtest
{

// A group or a computer of a small computer-groups tree: a fixed id, key and kind, the parent and children
// that link gives it, a location type, a tenant, and a company group. The company is the one a test sets, or
// else the nearest ancestor whose location type makes it a company (a managed company, a customer or a
// company of its own).
class FakeTreeNode : public groups::INode
{
public:
    FakeTreeNode(int id, da::NodeInfo key, bool group = true, int locationType = 0)
        : m_id(id), m_key(std::move(key)), m_group(group), m_locationType(locationType)
    {
    }

    // The child under the parent, keyed by its key's hash as the real tree keys it.
    static void link(const std::shared_ptr<FakeTreeNode>& parent, const std::shared_ptr<FakeTreeNode>& child)
    {
        child->m_parent = parent;
        parent->m_children[child->getKeyHash()] = child;
    }

    // The company group when the test names it; a node that names itself is a company location.
    std::shared_ptr<FakeTreeNode> company;
    // The tenant a cloud service keeps the group apart by; none unless a test sets one.
    da::NodeUuid tenant;

    const utils::MachineKey& name() const override { return m_key; }
    da::NodeInfo getKey() const override { return m_key; }
    int getId() const override { return m_id; }
    groups::INodePtr getParent() const override { return m_parent.lock(); }
    groups::NodeChildren getChildren() const override { return m_children; }
    int getLocationType() const override { return m_locationType; }
    void removeChild(const groups::INodePtr&) override {}
    groups::INodePtr getCompanyGroup() const override
    {
        if (company)
            return company;
        for (groups::INodePtr node = getParent(); node; node = node->getParent())
            if (node->isCompanyLocation())
                return node;
        return nullptr;
    }
    da::NodeUuid getTenantUuid() const override { return tenant; }
    bool isGroup() const override { return m_group; }
    bool isCompanyLocation() const override
    {
        using groups::LocationType;
        const auto type = static_cast<LocationType>(m_locationType);
        return company.get() == this || type == LocationType::MSP_COMPANY || type == LocationType::MSP_CUSTOMER ||
               type == LocationType::COMPANY;
    }
    std::uint64_t getKeyHash() const override { return utils::MachineKey::hash(m_key); }

private:
    int m_id;
    da::NodeInfo m_key;
    bool m_group;
    int m_locationType;
    std::weak_ptr<FakeTreeNode> m_parent;
    groups::NodeChildren m_children;
};

}  // namespace vqtest
