/*
 * Exercises the provider base class that turns a user's delivered rights into a matrix of grants
 * per group, caches it by user and answers authorization queries from it. A probe class opens the
 * inherited helpers, and the fixture supplies an ini file, a groups tree, a fake clock and a
 * recording log. Most tests fill a UserAuthorizationInfo, have buildUserRightsMatrix() turn it
 * into grants, store the entry and then query it. Storing has to come before querying: a
 * visibility query for a forgotten user throws.
 */
#include "web/auth/BaseAuthorizationProvider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AuthzGroupsTree.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AccessRights.h"

namespace
{

using taliso::AccessRight;
using taliso::AccessType;
using UserUuid = web::AuthorizationProvider::UserUuid;

// The base with its helpers in reach, as a derived provider uses them.
class AuthzBaseProbe : public web::BaseAuthorizationProvider
{
public:
    using BaseAuthorizationProvider::BaseAuthorizationProvider;
    using BaseAuthorizationProvider::grantGroupsAndComputersRead;
    using BaseAuthorizationProvider::storeUser;

    // Does nothing; users enter the cache through storeUser() or registerUser() in these tests.
    void authorizeSignOn(const web::SignOnInfo&) override {}
};

// The provider is given the reporter, the configuration, the tree and the clock, so it is declared
// after them and destroyed first.
class AuthzBaseProvider : public ::testing::Test
{
protected:
    AuthzBaseProvider()
    {
        const auto path = dir / "VqServer.ini";
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the manager opens it. User 1 has a full entry; the entry of user 2 lacks the access type
        // after the UUID and cannot be read.
        std::ofstream(path) << "[ClientAccessRights]\n"
                               "c0000000-0000-0000-0000-000000000001=00000000-0000-0000-7004-000000000043:Write\n"
                               "c0000000-0000-0000-0000-000000000002=00000000-0000-0000-7004-000000000043\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        provider = std::make_unique<AuthzBaseProbe>(reporter, *configuration, &tree, time);
    }

    // Pads n with zeros to twelve decimal digits: user(7) ends in 000000000007, and user(10) ends
    // in 10, not in 0a.
    static UserUuid user(int n) { return UserUuid(utils::parseUuid(fmt::format("c0000000-0000-0000-0000-{:012}", n))); }

    // Only puts the entry together, with the matrix built for the given level. Queries do not see
    // it until the test passes it to storeUser().
    web::UserAuthorization entryOf(const UserUuid& who, const taliso::UserAuthorizationInfo& info, int level,
                                   std::int32_t state)
    {
        web::UserAuthorization entry;
        entry.user = who;
        entry.visibleGroups.insert(info.groups.begin(), info.groups.end());
        entry.state = state;
        entry.matrix = provider->buildUserRightsMatrix(info, level);
        return entry;
    }

    vqtest::TempDir dir{"vq-authz-base"};
    vqtest::RecordingReporter reporter{Debug};
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(5'000'000'000))};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    authztest::AuthzGroupsManager tree;
    std::unique_ptr<AuthzBaseProbe> provider;
};

TEST_F(AuthzBaseProvider, DeliveredMatricesGrantPerGroupAndExpandThroughTheTable)
{
    const auto sales = tree.sales->getKey().uuid;
    const auto lab = tree.lab->getKey().uuid;
    taliso::UserAuthorizationInfo info;
    info.userUuid = user(7);
    info.groups = {sales, lab};
    const AccessRight incidents{web::consoleRightId(0x7022, 0x4), AccessType::Write};
    const AccessRight foreign{utils::parseUuid("12345678-0000-0000-7022-000000000001"), AccessType::Write};
    info.accessRights = {incidents, foreign};
    // Each relation is {right index, type, group index} into the two lists before it: {0, Write,
    // 1} is incidents on sales, and {1, Write, 0} is foreign on lab. The last list supplies the
    // home groups.
    info.matrix = taliso::AccessRightsMatrix{
        {incidents.id, foreign.id}, {lab, sales}, {{0, AccessType::Write, 1}, {1, AccessType::Write, 0}}, {lab, lab}};
    const web::UserRightsMatrix matrix = provider->buildUserRightsMatrix(info, 3);
    ASSERT_EQ(matrix.groups.size(), 2u);
    // The matrix may order its groups differently from the delivered list, so the bit of sales is
    // looked up and not assumed to be 1.
    const std::size_t salesBit = *matrix.groupIndex(sales);

    // "Incident Management" stands for its four finer rights, held on the same group, with its home group.
    for (std::uint64_t finer : {0x31, 0x32, 0x33, 0x34})
        for (std::int32_t type : {AccessType::Write, AccessType::Use, AccessType::Read})
        {
            // One delivered Write appears as Write, Use and Read on each finer right, which makes
            // 4 x 3 = 12 grants to find.
            const auto grant = matrix.grants.find({web::consoleRightId(0x7022, finer), type});
            ASSERT_NE(grant, matrix.grants.end()) << finer << "/" << type;
            // Exactly one bit is set, the one of sales, wherever that group landed in the matrix.
            EXPECT_EQ(grant->second.groupBits, (std::vector<bool>{salesBit == 0, salesBit == 1}));
            // The home group goes with the delivered type only; the Use and Read grants derived
            // from it keep the nil UUID.
            EXPECT_EQ(grant->second.homeGroup, type == AccessType::Write ? lab : boost::uuids::uuid{});
        }
    // Only the console's own rights take a home group.
    EXPECT_EQ(matrix.grants.at(foreign).homeGroup, boost::uuids::uuid{});

    web::UserAuthorization entry = entryOf(user(7), info, 3, web::UserAuthorization::Enabled);
    provider->storeUser(entry);
    // Use on 0x33 was not delivered as such. It holds only through the expansion checked above,
    // and only on sales.
    const std::vector<AccessRight> assign{{web::consoleRightId(0x7022, 0x33), AccessType::Use}};
    EXPECT_TRUE(provider->hasRightsInGroup(user(7), assign, sales));
    EXPECT_FALSE(provider->hasRightsInGroup(user(7), assign, lab));
    // Lab is among the visible groups, yet its UUID names a group and not a device, so the device
    // query answers false.
    EXPECT_FALSE(provider->isDeviceVisible(user(7), lab));
}

TEST_F(AuthzBaseProvider, GrantsOnGroupsThatDoNotExistAreSkippedAndLoggedOnce)
{
    const auto sales = tree.sales->getKey().uuid;
    taliso::UserAuthorizationInfo info;
    info.userUuid = user(8);
    const AccessRight rules{web::rights::createManageRules, AccessType::Read};
    info.accessRights = {rules};
    // Two relations point past the delivered lists: neither may land on the one real group.
    info.matrix = taliso::AccessRightsMatrix{
        {rules.id}, {sales}, {{0, AccessType::Read, 0}, {0, AccessType::Write, 3}, {2, AccessType::Read, 0}}, {}};
    const auto matrix = provider->buildUserRightsMatrix(info, 3);
    // The relation with group index 3 leaves no grant behind, not even an empty one.
    EXPECT_FALSE(matrix.grants.contains({rules.id, AccessType::Write}));
    // Of the three relations only {0, Read, 0} counts: one group, one bit.
    EXPECT_EQ(matrix.grants.at(rules).groupBits, std::vector<bool>{true});
    int logged = 0;
    // Each matching line adds 1, so the sum is the number of lines. Both skipped relations have to
    // share a single one.
    for (const auto& [level, text] : reporter.lines())
        logged += text.find("Skipped 2 grant(s) from the delivered rights matrix on groups unknown to the rights of "
                            "user c0000000-0000-0000-0000-000000000008") != std::string::npos;
    EXPECT_EQ(logged, 1);

    // The groups tree has groups that this user's matrix does not list: Groups & Computers is granted on the
    // listed one only, never on whichever group sits at bit 0.
    provider->storeUser(entryOf(user(8), info, 3, web::UserAuthorization::Enabled));
    provider->grantGroupsAndComputersRead(user(8), tree.root);
    const std::vector<AccessRight> groupsRead{{web::rights::groupsAndComputers, AccessType::Read}};
    EXPECT_TRUE(provider->hasRightsInGroup(user(8), groupsRead, sales));
    // The root becomes the home group although this user's matrix does not list it.
    EXPECT_EQ(provider->getHomeGroup(user(8), groupsRead.front()), tree.root->getKey().uuid);
    EXPECT_TRUE(reporter.contains("Skipped 4 grant(s) from the groups tree"));
}

TEST_F(AuthzBaseProvider, LegacyRightsHoldOnEveryVisibleGroup)
{
    taliso::UserAuthorizationInfo info;
    info.userUuid = user(9);
    info.groups = {tree.sales->getKey().uuid, tree.lab->getKey().uuid};
    // No matrix is delivered with this right, so what level 0 translates it into is granted on
    // each visible group.
    info.accessRights = {{web::rights::productUser, AccessType::Write}};
    provider->storeUser(entryOf(user(9), info, 0, web::UserAuthorization::Enabled));
    const std::vector<AccessRight> tasksWrite{{web::consoleRightId(0x7022, 0x26), AccessType::Write}};
    const std::vector<AccessRight> productRead{{web::rights::productAccess, AccessType::Read}};
    for (const auto& group : info.groups)
    {
        EXPECT_TRUE(provider->hasRightsInGroup(user(9), tasksWrite, group));
        EXPECT_TRUE(provider->hasRightsInGroup(user(9), productRead, group));
    }
    // Being in the tree is not enough: this group was not in info.groups, so nothing is granted on
    // it.
    EXPECT_FALSE(provider->hasRightsInGroup(user(9), tasksWrite, tree.salesEast->getKey().uuid));

    // Without visible groups the first right is only the model: the others copy its empty grant.
    info.groups.clear();
    const auto bare = provider->buildUserRightsMatrix(info, 0);
    EXPECT_TRUE(bare.grants.contains(tasksWrite.front()));
    EXPECT_TRUE(bare.grants.at(tasksWrite.front()).groupBits.empty());
}

TEST_F(AuthzBaseProvider, DisabledUsersAreRefusedWhateverTheyHold)
{
    taliso::UserAuthorizationInfo info;
    info.userUuid = user(10);
    info.groups = {tree.sales->getKey().uuid};
    info.accessRights = {{web::rights::productAdministrator, AccessType::Write}};
    provider->storeUser(entryOf(user(10), info, 0, web::UserAuthorization::Disabled));
    const std::vector<AccessRight> product{{web::rights::productAccess, AccessType::Read}};
    // hasRights() looks at the grants and says yes even for a disabled user, while authorize()
    // also checks the state. The first cannot stand in for the second.
    EXPECT_TRUE(provider->hasRights(user(10), product));
    EXPECT_FALSE(provider->authorize(user(10), "t", product));
    EXPECT_TRUE(reporter.contains("User unauthorized: the user is disabled [c0000000-0000-0000-0000-000000000010]"));

    provider->forgetUser(user(10));
    // Forgetting a user who is already gone has to be harmless.
    provider->forgetUser(user(10));
    // For a missing user isUserKnown() answers false, whereas the visibility query below throws.
    EXPECT_FALSE(provider->isUserKnown(user(10)));
    EXPECT_THROW(provider->isGroupVisible(user(10), tree.sales->getKey().uuid), web::AuthorizationProviderError);
}

TEST_F(AuthzBaseProvider, RegisteredUsersGetTheirIniRightsOnTheWholeTree)
{
    web::SignOnInfo info;
    info.credentials = web::SignOnToken{"api-client-token"};
    // The user's UUID selects the entry in [ClientAccessRights]; the same token serves all three
    // registrations here.
    info.user = user(1);
    provider->registerUser(info);
    EXPECT_TRUE(provider->isUserEnabled(user(1)));
    EXPECT_TRUE(provider->isDeviceVisible(user(1), tree.pcL->getKey().uuid));
    // The ini names only 0x7004/0x43 with Write, so this right comes from its translation.
    EXPECT_TRUE(provider->authorize(user(1), "t", std::vector<AccessRight>{{web::rights::importExportRules, 1}}));
    const std::vector<AccessRight> groupsRead{{web::rights::groupsAndComputers, AccessType::Read}};
    EXPECT_TRUE(provider->hasRightsInGroup(user(1), groupsRead, tree.salesWest->getKey().uuid));
    EXPECT_EQ(provider->getHomeGroup(user(1), groupsRead.front()), tree.root->getKey().uuid);
    EXPECT_TRUE(reporter.contains("\nAccessRights_legacy:\n\tSentivar User:Write\nNo extended AccessRights"));
    EXPECT_TRUE(reporter.contains("\tSales West"));

    // An unreadable or missing entry stores nothing.
    info.user = user(2);
    EXPECT_THROW(provider->registerUser(info), std::runtime_error);
    info.user = user(3);
    EXPECT_THROW(provider->registerUser(info), std::runtime_error);
    EXPECT_FALSE(provider->isUserKnown(user(2)));
    EXPECT_FALSE(provider->isUserKnown(user(3)));
}

}  // namespace
