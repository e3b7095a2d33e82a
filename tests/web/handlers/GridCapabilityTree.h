#pragma once

// A small groups tree and the users' rights on it, with nothing behind them: the part of the grid
// capability's test world that needs no database.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/UuidText.h"
#include "db/groups/INode.h"
#include "support/FakeGroupAccessRights.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "web/access/AccessChecker.h"
#include "web/access/IUserHomeGroups.h"
#include "web/fakes/WebFakes.h"
#include "web/handlers/IUserProfileSource.h"

namespace gridcaptest
{

// A node of the test's tree, its key a name and a UUID in text.
inline std::shared_ptr<vqtest::FakeTreeNode> makeGridCapNode(int id, std::u16string name, const char* uuid, bool group,
                                                             int locationType = 0)
{
    return std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(std::move(name), utils::parseUuid(uuid)), group,
                                                  locationType);
}

class GridCapGroups : public vqtest::FakeGroupsManager
{
public:
    // Relies on the root being filed under id 1, as GridCapTree does.
    groups::INodePtr getRoot() override { return findById(1); }
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override
    {
        for (const auto& [id, node] : nodes)
            if (node->name().uuid == uuid)
                return node;
        return nullptr;
    }
    // Names need not be unique, so all matches are returned, and an empty list when there are
    // none. The comparison is exact, including case.
    std::vector<groups::INodePtr> findNodesByName(const std::u16string& name) override
    {
        std::vector<groups::INodePtr> found;
        for (const auto& [id, node] : nodes)
            if (node->name().name == name)
                found.push_back(node);
        return found;
    }
};

class GridCapHomeGroups : public web::IUserHomeGroups
{
public:
    // The right asked for plays no part: a user has one home group or none. Without an entry the
    // answer is the UUID of groups::rootKey(), which is what alice gets, while bob gets Lab.
    boost::uuids::uuid getHomeGroup(const jwt::Token::UserUuid& user, const taliso::AccessRight&) override
    {
        const auto found = homes.find(user);
        return found == homes.end() ? groups::rootKey().uuid : found->second;
    }
    std::map<jwt::Token::UserUuid, boost::uuids::uuid> homes;
};

class GridCapProfiles : public web::IUserProfileSource
{
public:
    // Every user other than alice is called bob, so a test with a third user can't tell the two
    // apart by name.
    std::string getUserName(const jwt::Token& token) override
    {
        return token.getUserUuid().uuid() == utils::parseUuid(webtest::aliceUuid) ? "alice" : "bob";
    }
    std::int32_t getLanguage(const jwt::Token&) override { return language; }
    std::int32_t language = 4;
};

// The last digits of these UUIDs repeat the node's id, for example 10 for Sales and 200 for
// pc-lab. The dashed form matters too, since GridCapWorld strips the dashes in its SQL.
inline constexpr const char* kSalesUuid = "a1000000-0000-0000-0000-000000000010";
inline constexpr const char* kLabUuid = "a1000000-0000-0000-0000-000000000020";
inline constexpr const char* kAcmeUuid = "a1000000-0000-0000-0000-000000000030";
inline constexpr const char* kSalesPcUuid = "c1000000-0000-0000-0000-000000000100";
inline constexpr const char* kLabPcUuid = "c1000000-0000-0000-0000-000000000200";

// The shipped queries, or a text the test made from them.
inline std::string shippedQueriesText()
{
    // Read from the source tree on each call; the build has to define VQ_SOURCE_DIR.
    return vqtest::readFile(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements/queries.cfg");
}

// All (1): Sales (10) with pc-sales (100), Lab (20) with pc-lab (200), and the company Acme (30). alice sees
// and holds computer visibility everywhere; bob only in Lab, his home group.
class GridCapTree
{
public:
    GridCapTree()
    {
        auto root = makeGridCapNode(1, u"All", "00000000-0000-0000-7001-000000000001", true);
        sales = makeGridCapNode(10, u"Sales", kSalesUuid, true);
        lab = makeGridCapNode(20, u"Lab", kLabUuid, true);
        acme = makeGridCapNode(30, u"Acme", kAcmeUuid, true, 7);
        salesPc = makeGridCapNode(100, u"pc-sales", kSalesPcUuid, false);
        labPc = makeGridCapNode(200, u"pc-lab", kLabPcUuid, false);
        vqtest::FakeTreeNode::link(root, sales);
        vqtest::FakeTreeNode::link(root, lab);
        vqtest::FakeTreeNode::link(root, acme);
        vqtest::FakeTreeNode::link(sales, salesPc);
        vqtest::FakeTreeNode::link(lab, labPc);
        // Filing comes on top of linking: the links give the parents and children, the map serves
        // the lookups.
        for (const groups::INodePtr& node : std::vector<groups::INodePtr>{root, sales, lab, acme, salesPc, labPc})
            tree.nodes[node->getId()] = node;

        const taliso::AccessRight visibility = web::group_rights::computerVisibility();
        const auto uuids = [](std::initializer_list<const char*> texts) {
            std::set<boost::uuids::uuid> result;
            for (const char* text : texts)
                result.insert(utils::parseUuid(text));
            return result;
        };
        // The sets name groups only. Computers have no entry of their own and are reached through
        // their group, as pc-lab is through Lab.
        const std::set<boost::uuids::uuid> everywhere =
            uuids({"00000000-0000-0000-7001-000000000001", kSalesUuid, kLabUuid, kAcmeUuid});
        rights.users[alice] = {{{visibility, everywhere}}, everywhere, std::nullopt};
        // bob sees the root and Lab but holds the right in Lab alone. The root is thus visible to
        // him without giving him Sales or its computer.
        rights.users[bob] = {
            {{visibility, uuids({kLabUuid})}}, uuids({"00000000-0000-0000-7001-000000000001", kLabUuid}), std::nullopt};
        homes.homes[bob] = utils::parseUuid(kLabUuid);
    }

    static jwt::Token tokenOf(const char* user) { return jwt::Token(webtest::userToken(user)); }

    const jwt::Token::UserUuid alice{utils::parseUuid(webtest::aliceUuid)};
    const jwt::Token::UserUuid bob{utils::parseUuid(webtest::bobUuid)};

    GridCapGroups tree;
    vqtest::FakeGroupAccessRights rights;
    GridCapHomeGroups homes;
    GridCapProfiles profiles;
    // The root is not kept here; tests reach it with tree.getRoot().
    std::shared_ptr<vqtest::FakeTreeNode> sales, lab, acme, salesPc, labPc;
};

}  // namespace gridcaptest
