#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/UuidText.h"
#include "db/groups/INode.h"
#include "support/FakeGroupsManager.h"

namespace authztest
{

// A node of a small groups tree that tests build by hand: parent and children linked as in the server's
// tree (the parent holds its children, a child its parent weakly).
class AuthzTreeNode : public groups::INode, public std::enable_shared_from_this<AuthzTreeNode>
{
public:
    AuthzTreeNode(std::u16string name, const boost::uuids::uuid& uuid, bool group, int id)
        : m_key(std::move(name), uuid), m_group(group), m_id(id)
    {
    }

    std::shared_ptr<AuthzTreeNode> add(std::shared_ptr<AuthzTreeNode> child)
    {
        child->m_parent = weak_from_this();
        m_children.emplace(child->getKeyHash(), child);
        return child;
    }

    const utils::MachineKey& name() const override { return m_key; }
    NodeInfo getKey() const override { return m_key; }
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
    NodeInfo m_key;
    bool m_group;
    int m_id;
    std::weak_ptr<AuthzTreeNode> m_parent;
    groups::NodeChildren m_children;
};

// All
// ├── Sales            (group, b1..01)
// │   ├── Sales East   (group, b1..02)
// │   ├── Sales West   (group, b1..03)
// │   └── PC-S         (computer, a1..01)
// ├── Lab              (group, b1..04)
// │   └── PC-L         (computer, a1..02)
// └── PC-R             (computer, a1..03)
class AuthzGroupsManager : public vqtest::FakeGroupsManager
{
public:
    AuthzGroupsManager()
    {
        root = node(u"All", "00000000-0000-0000-7001-000000000001", true);
        sales = root->add(node(u"Sales", "b1000000-0000-0000-0000-000000000001", true));
        salesEast = sales->add(node(u"Sales East", "b1000000-0000-0000-0000-000000000002", true));
        salesWest = sales->add(node(u"Sales West", "b1000000-0000-0000-0000-000000000003", true));
        pcS = sales->add(node(u"PC-S", "a1000000-0000-0000-0000-000000000001", false));
        lab = root->add(node(u"Lab", "b1000000-0000-0000-0000-000000000004", true));
        pcL = lab->add(node(u"PC-L", "a1000000-0000-0000-0000-000000000002", false));
        pcR = root->add(node(u"PC-R", "a1000000-0000-0000-0000-000000000003", false));
    }

    groups::INodePtr getRoot() override { return root; }
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override
    {
        for (const auto& n : all)
            if (n->getKey().uuid == uuid)
                return n;
        return nullptr;
    }
    std::vector<groups::INodePtr> findNodesByName(const std::u16string& name) override
    {
        std::vector<groups::INodePtr> found;
        for (const auto& n : all)
            if (n->getKey().name == name)
                found.push_back(n);
        return found;
    }

    static boost::uuids::uuid id(const char* text) { return utils::parseUuid(text); }

    std::shared_ptr<AuthzTreeNode> root, sales, salesEast, salesWest, pcS, lab, pcL, pcR;

private:
    std::shared_ptr<AuthzTreeNode> node(const char16_t* name, const char* uuid, bool group)
    {
        auto n = std::make_shared<AuthzTreeNode>(name, utils::parseUuid(uuid), group, static_cast<int>(all.size()));
        all.push_back(n);
        return n;
    }

    std::vector<std::shared_ptr<AuthzTreeNode>> all;
};

}  // namespace authztest
