/*
 * Builds a small fixed groups tree in memory for the authorization tests to look up groups and
 * computers in. The constructor creates the nodes from the top down, hangs each below its parent
 * and keeps them in public members that the tests compare against. Lookups by UUID or by name scan
 * a flat list of the same nodes and do not walk the tree.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/UuidText.h"
#include "db/groups/INode.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"

namespace authztest
{

using AuthzTreeNode = vqtest::FakeTreeNode;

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
        sales = linked(root, node(u"Sales", "b1000000-0000-0000-0000-000000000001", true));
        salesEast = linked(sales, node(u"Sales East", "b1000000-0000-0000-0000-000000000002", true));
        salesWest = linked(sales, node(u"Sales West", "b1000000-0000-0000-0000-000000000003", true));
        pcS = linked(sales, node(u"PC-S", "a1000000-0000-0000-0000-000000000001", false));
        lab = linked(root, node(u"Lab", "b1000000-0000-0000-0000-000000000004", true));
        pcL = linked(lab, node(u"PC-L", "a1000000-0000-0000-0000-000000000002", false));
        pcR = linked(root, node(u"PC-R", "a1000000-0000-0000-0000-000000000003", false));
    }

    groups::INodePtr getRoot() override { return root; }
    // Groups and computers share one list, so either kind can come back; an unknown UUID gives a
    // null pointer.
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override
    {
        for (const auto& n : all)
            if (n->getKey().uuid == uuid)
                return n;
        return nullptr;
    }
    // The match is exact and case-sensitive, and an unknown name gives an empty vector, not an
    // error.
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
    // Returns the child so that the constructor can attach and store a node in one expression.
    static std::shared_ptr<AuthzTreeNode> linked(const std::shared_ptr<AuthzTreeNode>& parent,
                                                 std::shared_ptr<AuthzTreeNode> child)
    {
        AuthzTreeNode::link(parent, child);
        return child;
    }

    std::shared_ptr<AuthzTreeNode> node(const char16_t* name, const char* uuid, bool group)
    {
        // The first argument is the node's position in the list, taken before the push: All gets
        // 0, Sales 1 and PC-R 7.
        auto n = std::make_shared<AuthzTreeNode>(static_cast<int>(all.size()),
                                                 da::NodeInfo(name, utils::parseUuid(uuid)), group);
        all.push_back(n);
        return n;
    }

    std::vector<std::shared_ptr<AuthzTreeNode>> all;
};

}  // namespace authztest
