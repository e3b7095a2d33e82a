/*
 * Exercises web::AccessChecker against in-memory fakes: whether a user holds a right on a node,
 * whether the user may see it, and which nodes a walk of the group tree collects. The fixture
 * rebuilds one small tree and two users' rights for each test, so a test may alter the provider
 * without affecting the others. Alice and Bob see the same nodes, but only Alice holds the right
 * under test, which separates visibility from rights. Many expectations name nodes by the integer
 * ids given in the fixture's constructor, so renumbering or moving a node changes them.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/vocabulary/groups/BuiltInGroups.h"
#include "support/FakeGroupAccessRights.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/fakes/WebFakes.h"

namespace
{

using AccessTreeNode = vqtest::FakeTreeNode;

// The id lands in the last byte, so uuids are distinct only for ids 0 to 255; id 2 gives aa,
// fourteen zero bytes, then 02.
boost::uuids::uuid uuidOf(int id)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = 0xaa;
    uuid.data[15] = static_cast<std::uint8_t>(id);
    return uuid;
}

const jwt::Token::UserUuid alice(boost::uuids::string_generator()(webtest::aliceUuid));
const jwt::Token::UserUuid bob(boost::uuids::string_generator()(webtest::bobUuid));

// All (visible)
// ├── A (R granted, visible) ── pcA; A1 (visible, nothing granted) ── pcA1; A2 (not visible) ── pcA2
// ├── B (visible only) ── pcB1 (allowed individually), pcB2; B1 (R granted, visible) ── pcB11
// ├── C (not visible) ── pcC (allowed individually)
// └── Unmanaged ── pcU
class AccessCheckerTest : public ::testing::Test
{
protected:
    // Parents must be added before their children, because add() links a node to its parent at
    // once and skips the link when the parent is still null.
    AccessCheckerTest()
    {
        all = add(1, u"All", true, nullptr, utils::builtInGroupAll.uuid);
        a = add(2, u"A", true, all);
        pcA = add(3, u"pcA", false, a);
        a1 = add(4, u"A1", true, a);
        pcA1 = add(5, u"pcA1", false, a1);
        a2 = add(6, u"A2", true, a);
        pcA2 = add(7, u"pcA2", false, a2);
        b = add(8, u"B", true, all);
        pcB1 = add(9, u"pcB1", false, b);
        pcB2 = add(10, u"pcB2", false, b);
        b1 = add(11, u"B1", true, b);
        pcB11 = add(12, u"pcB11", false, b1);
        c = add(13, u"C", true, all);
        pcC = add(14, u"pcC", false, c);
        unmanaged = add(15, u"Unmanaged", true, all, utils::builtInGroupUnmanaged.uuid);
        pcU = add(16, u"pcU", false, unmanaged);

        auto& rights = provider.users[alice];
        rights.groupsOfRight[right] = {a->name().uuid, b1->name().uuid};
        // B is left out here although it is in visibleGroups below; that difference is what hides
        // pcB2 while B itself stays visible.
        rights.groupsOfRight[web::group_rights::computerVisibility()] = {a->name().uuid, b1->name().uuid};
        rights.visibleGroups = {all->name().uuid, a->name().uuid, a1->name().uuid, b->name().uuid, b1->name().uuid};
        // pcB1 lies in a visible group and pcC in one that is not, so the two show that individual
        // permission works regardless of the group's visibility.
        rights.allowedObjects = std::set{pcB1->name().uuid, pcC->name().uuid};
        // Bob sees the same but holds the right nowhere.
        auto& bobRights = provider.users[bob];
        // Copy first, then erase: Bob keeps computer visibility, visible groups and allowed
        // objects, and loses only the right under test.
        bobRights = rights;
        bobRights.groupsOfRight.erase(right);
    }

    // Creates a node, links it under its parent and registers it with the manager so that lookups
    // by id find it. Built-in groups pass their own uuid; other nodes get one derived from the id.
    std::shared_ptr<AccessTreeNode> add(int id, std::u16string name, bool group,
                                        const std::shared_ptr<AccessTreeNode>& parent,
                                        std::optional<boost::uuids::uuid> uuid = std::nullopt)
    {
        auto node =
            std::make_shared<AccessTreeNode>(id, da::NodeInfo(std::move(name), uuid.value_or(uuidOf(id))), group);
        if (parent)
            AccessTreeNode::link(parent, node);
        manager.nodes[id] = node;
        return node;
    }

    // A set would silently swallow duplicates, so its size is compared with the vector's to catch
    // a node collected twice. Order is lost, hence the tests do not depend on the order of the
    // walk.
    static std::set<int> idsOf(const std::vector<groups::INodePtr>& nodes)
    {
        std::set<int> ids;
        for (const auto& node : nodes)
            ids.insert(node->getId());
        EXPECT_EQ(ids.size(), nodes.size()) << "a node was collected twice";
        return ids;
    }

    const taliso::AccessRight right = web::group_rights::ruleTargets();
    vqtest::FakeGroupAccessRights provider;
    vqtest::FakeGroupsManager manager;
    std::shared_ptr<AccessTreeNode> all, a, pcA, a1, pcA1, a2, pcA2, b, pcB1, pcB2, b1, pcB11, c, pcC, unmanaged, pcU;
};

TEST_F(AccessCheckerTest, RightsConstantsAreTheConsoleIdentifiers)
{
    struct Case
    {
        taliso::AccessRight right;
        const char* id;
        int type;
    };
    const Case cases[] = {
        {web::group_rights::computerVisibility(), "00000000-0000-0000-7004-000000000000", 1},
        {web::group_rights::ruleTargets(), "00000000-0000-0000-7022-000000000018", 2},
        {web::group_rights::exclusionTargets(), "00000000-0000-0000-7022-000000000022", 2},
        {web::group_rights::blockedExecutableTargets(), "00000000-0000-0000-7022-000000000006", 2},
        {web::group_rights::moduleSafeFlagTargets(), "00000000-0000-0000-7022-000000000013", 2},
    };
    for (const auto& c : cases)
    {
        // The uuid and the access type are checked separately, so a failure shows which half of
        // the constant changed.
        EXPECT_EQ(c.right.id, boost::uuids::string_generator()(c.id)) << c.id;
        EXPECT_EQ(c.right.accessType, c.type) << c.id;
    }
}

// Asked directly, A1 is refused even though its parent A is granted, and pcA1 is refused with it.
// The collecting walk behaves differently: starting from A it takes both.
TEST_F(AccessCheckerTest, RightOnANode)
{
    const web::AccessChecker forAlice(provider, manager, alice);
    const web::AccessChecker forBob(provider, manager, bob);
    struct Case
    {
        groups::INodePtr node;
        bool alice;
        bool bob;
    };
    const Case cases[] = {
        {a, true, false},                              // granted on the group
        {pcA, true, false},                            // a computer takes its parent's right
        {a1, false, false},                            // a subgroup's own right is asked for when it is the node itself
        {pcA1, false, false},                          //
        {b, false, false},                             // visible is not granted
        {pcB1, true, false},                           // allowed individually, and the right is held on some group
        {pcB2, false, false},                          //
        {pcC, true, false},                            // allowed individually in a group the user does not even see
        {unmanaged, true, false}, {pcU, true, false},  // "Unmanaged" counts only for a user with the right somewhere
        {nullptr, false, false},
    };
    for (const auto& c : cases)
    {
        // No node has id 0, so a 0 in a failure message means the null row.
        const int id = c.node ? c.node->getId() : 0;
        EXPECT_EQ(forAlice.canAccessGroup(c.node, right), c.alice) << id;
        EXPECT_EQ(forBob.canAccessGroup(c.node, right), c.bob) << id;
    }

    // The ids are A (granted), B (visible only) and one with no node, which is a refusal rather
    // than an error.
    EXPECT_TRUE(forAlice.canAccessGroupById(right, 2));
    EXPECT_FALSE(forAlice.canAccessGroupById(right, 8));
    EXPECT_FALSE(forAlice.canAccessGroupById(right, 999));
    const taliso::AccessRight both[] = {right, web::group_rights::computerVisibility()};
    EXPECT_TRUE(forAlice.hasAllRightsOnGroup(11, both));
    // B1 holds the first right but not the second, so one missing right is enough to refuse.
    EXPECT_FALSE(forAlice.hasAllRightsOnGroup(11, std::vector{right, web::group_rights::exclusionTargets()}));
    EXPECT_FALSE(forAlice.hasAllRightsOnGroup(999, both));
    // An empty list of rights is satisfied by an existing group such as B, but an unknown group is
    // refused even then.
    EXPECT_FALSE(forAlice.hasAllRightsOnGroup(999, {}));
    EXPECT_TRUE(forAlice.hasAllRightsOnGroup(8, {}));
}

// Bob is used because he lacks the right, which shows that visibility does not depend on it. pcB2
// is hidden although its group B is visible: a computer needs computer visibility on its group or
// individual permission.
TEST_F(AccessCheckerTest, VisibilityOfANode)
{
    const web::AccessChecker forBob(provider, manager, bob);
    struct Case
    {
        groups::INodePtr node;
        bool visible;
    };
    const Case cases[] = {
        {all, true},   {a, true},    {a2, false},   {c, false},  {unmanaged, true}, {pcU, true},      {pcA, true},
        {pcA2, false}, {pcB1, true}, {pcB2, false}, {pcC, true}, {pcB11, true},     {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forBob.canAccessObject(c.node), c.visible) << (c.node ? c.node->getId() : 0);

    // Without a set of allowed objects nothing is allowed individually.
    provider.users[bob].allowedObjects.reset();
    // The set is removed after forBob was built, so this expects the checker to consult the
    // provider at call time. pcC suits the check because its group C gives it no other way to be
    // visible.
    EXPECT_FALSE(forBob.canAccessObject(pcC));
}

// Unlike a direct query, which grants pcC, a walk from All or from C never reaches it, since C is
// not visible. The start node itself can be collected: A yields 2 and 4, and pcA yields 3.
// DirectComputers stops at the start's own children, so All, which has only groups below it, gives
// nothing.
TEST_F(AccessCheckerTest, CollectingWalks)
{
    using Collect = web::AccessChecker::Collect;
    const web::AccessChecker forAlice(provider, manager, alice);
    struct Case
    {
        groups::INodePtr start;
        Collect mode;
        std::set<int> ids;
    };
    const Case cases[] = {
        // A granted subtree is taken whole (A2 is not visible and so not walked); B is walked through for
        // the granted B1 and the individually allowed pcB1; C is not visible; "Unmanaged" is granted to a
        // user who holds the right somewhere.
        {all, Collect::SubtreeComputers, {3, 5, 9, 12, 16}},
        {all, Collect::SubtreeGroups, {2, 4, 11, 15}},
        {all, Collect::SubtreeGroupsAndComputers, {2, 3, 4, 5, 9, 11, 12, 15, 16}},
        {all, Collect::DirectComputers, {}},
        {b, Collect::SubtreeGroups, {11}},
        {b, Collect::DirectComputers, {9}},
        {a, Collect::DirectComputers, {3}},
        {a, Collect::SubtreeGroups, {2, 4}},
        {pcA, Collect::SubtreeComputers, {3}},
        {pcA, Collect::SubtreeGroups, {}},
        {pcB2, Collect::SubtreeComputers, {}},
        {c, Collect::SubtreeComputers, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(forAlice.getAccessibleGroups(c.start, right, c.mode)), c.ids)
            << c.start->getId() << " mode " << static_cast<int>(c.mode);

    // Without the right anywhere, individually allowed computers are not collected either.
    const web::AccessChecker forBob(provider, manager, bob);
    // Even "Unmanaged" and pcU stay out, though Bob can see both.
    EXPECT_EQ(idsOf(forBob.getAccessibleGroups(all, right, Collect::SubtreeGroupsAndComputers)), std::set<int>{});
    EXPECT_EQ(idsOf(forBob.getAccessibleGroups(b, right, Collect::DirectComputers)), std::set<int>{});
}

// Filtering goes by visibility, so Bob's lack of the right does not matter. Records keep their
// order, their duplicates and their own text: the second entry for id 3 comes back as "pcA again",
// not under the node's name. Unknown ids are dropped silently.
TEST_F(AccessCheckerTest, RecordsAndListsOfGroups)
{
    const web::AccessChecker forBob(provider, manager, bob);
    const std::vector<std::pair<int, std::string>> records = {
        {3, "pcA"}, {999, "gone"}, {7, "pcA2"}, {15, "Unmanaged"}, {9, "pcB1"}, {3, "pcA again"}, {13, "C"}};
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "pcA"}, {15, "Unmanaged"}, {9, "pcB1"}, {3, "pcA again"}};
    EXPECT_EQ(forBob.filterAccessible(records), expected);

    const jwt::Token token(webtest::userToken(webtest::aliceUuid));
    // Each listed group must be granted: A and B1 pass together, while adding B or an unknown id
    // refuses the whole list. An empty list passes.
    EXPECT_TRUE(web::AccessChecker::canUserAccessGroups(provider, manager, right, token, std::vector{2, 11}));
    EXPECT_TRUE(web::AccessChecker::canUserAccessGroups(provider, manager, right, token, {}));
    EXPECT_FALSE(web::AccessChecker::canUserAccessGroups(provider, manager, right, token, std::vector{2, 8}));
    EXPECT_FALSE(web::AccessChecker::canUserAccessGroups(provider, manager, right, token, std::vector{2, 999}));
}

TEST_F(AccessCheckerTest, AnUnknownUserIsTheProvidersError)
{
    const jwt::Token::UserUuid stranger(boost::uuids::string_generator()("12345678-1234-1234-1234-123456789abc"));
    // Construction lies outside the EXPECT_THROW checks, so it must succeed for a user the
    // provider does not know; the error appears only when a question needs that user's rights.
    const web::AccessChecker checker(provider, manager, stranger);
    EXPECT_THROW(checker.canAccessGroup(a, right), web::AuthorizationProviderError);
    EXPECT_THROW(checker.canAccessObject(a), web::AuthorizationProviderError);
    // What needs no provider answers without asking it.
    EXPECT_FALSE(checker.canAccessGroupById(right, 999));
    EXPECT_TRUE(checker.canAccessObject(unmanaged));
}

}  // namespace
