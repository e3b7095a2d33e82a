/*
 * Runs the INI-backed authorization provider on INI text written to a temporary file and on the
 * small fixed groups tree. A test hands its text to create(), which writes the file, makes a
 * configuration over it and builds the provider with the fixture's reporter, tree and clock. The
 * test then asks the provider about rights, visibility and home groups. Users are told apart by
 * the number in which their UUID ends. Several expectations look for log messages, so the reporter
 * is part of what is tested.
 */
#include "web/auth/IniFileAuthorizationProvider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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

// Pads the number with zeros to the twelve digits of the last UUID part: 4 gives ...-000000000004
// and 99 gives ...-000000000099. The decimal digits are placed as they are, without conversion to
// hexadecimal.
UserUuid authzIniUser(int n)
{
    return UserUuid(utils::parseUuid(fmt::format("a0000000-0000-0000-0000-{:012}", n)));
}

// Turns an expected exception into its text so that a test can compare it. When nothing is thrown
// the fixed text comes back, which matches no expected message and so fails the expectation.
// Exceptions not derived from std::runtime_error pass through and fail the test.
std::string authzIniFailure(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no error)";
}

// The credentials are the same for all callers; only the UUID tells one sign-on from another.
web::SignOnInfo authzIniSignOn(const UserUuid& user)
{
    web::SignOnInfo info;
    info.credentials = web::SignOnCredentials{"someone", "pw", false, std::nullopt};
    info.user = user;
    return info;
}

class AuthzIniProvider : public ::testing::Test
{
protected:
    // The temporary stream closes at the end of its statement, so the whole text is written before
    // the configuration manager gets the path. The fixture owns the configuration because the
    // provider is built from a reference to it. A second call overwrites the file and destroys the
    // earlier configuration, so a test should work with one provider at a time.
    std::unique_ptr<web::AuthorizationProvider> create(const std::string& ini)
    {
        const auto path = dir / "VqServer.ini";
        std::ofstream(path) << ini;
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        return web::createIniFileAuthorizationProvider(reporter, *configuration, tree, time);
    }

    bool allowed(web::AuthorizationProvider& provider, const UserUuid& user, std::vector<AccessRight> rights)
    {
        return provider.authorize(user, "token", rights);
    }

    vqtest::TempDir dir{"vq-authz-ini"};
    vqtest::RecordingReporter reporter{Debug};
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1'000'000'000))};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    authztest::AuthzGroupsManager tree;
};

// The value parts are password, UUID, role and group, and the UUID ends in the number that
// authzIniUser() takes: rita is 2, sam is 4. The double comma leaves the role empty, so sam and
// lost have a group but no role. The text must end with a line break, because tests append further
// sections to it.
const std::string kAuthzIniUsers = "[MockUsers]\n"
                                   "root=pw,a0000000-0000-0000-0000-000000000001,admin\n"
                                   "rita=pw,a0000000-0000-0000-0000-000000000002,regular\n"
                                   "capital=pw,a0000000-0000-0000-0000-000000000003,Admin\n"
                                   "sam=pw,a0000000-0000-0000-0000-000000000004,,Sales\n"
                                   "lost=pw,a0000000-0000-0000-0000-000000000005,,No such group\n";

TEST_F(AuthzIniProvider, RolesStandForTheirDefaultRights)
{
    auto provider = create(kAuthzIniUsers);
    const AccessRight rulesWrite{web::rights::createManageRules, AccessType::Write};
    const AccessRight auditRead{web::rights::auditLog, AccessType::Read};
    const AccessRight productRead{web::rights::productAccess, AccessType::Read};
    const AccessRight settingsWrite{web::consoleRightId(0x7022, 0x1), AccessType::Write};
    const AccessRight killUse{web::consoleRightId(0x7022, 0x8), AccessType::Use};

    struct Case
    {
        int user;
        AccessRight right;
        bool allowed;
    };
    // A row asks for one right at a time, so a failure points to a single user and right. User 4
    // has no role and still reads the product, just like user 3, whose role is not recognised.
    const Case cases[] = {
        {1, settingsWrite, true},
        {1, {settingsWrite.id, AccessType::Use}, true},  // Write implies Use and Read
        {1, {settingsWrite.id, AccessType::Read}, true},
        {1, killUse, true},
        {1, {killUse.id, AccessType::Read}, true},  // Use implies Read
        {1, {killUse.id, AccessType::Write}, false},
        {2, rulesWrite, true},
        {2, auditRead, true},
        {2, settingsWrite, false},
        {3, productRead, true},  // "Admin" is not "admin": read access only
        {3, rulesWrite, false},
        {3, {web::rights::productAccess, AccessType::Write}, false},  // Read does not pass Write
        {4, productRead, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowed(*provider, authzIniUser(c.user), {c.right}), c.allowed)
            << "user " << c.user << " " << web::rightText(c.right);
    EXPECT_TRUE(allowed(*provider, authzIniUser(3), {})) << "an empty list passes";
    // A role's rights carry no home group of their own: new objects go to the top group.
    for (const int user : {1, 2})
        EXPECT_EQ(provider->getHomeGroup(authzIniUser(user), rulesWrite), web::rights::allGroup) << "user " << user;
    EXPECT_TRUE(reporter.contains("User unauthorized: checking user rights [a0000000-0000-0000-0000-000000000002]"));
    // Signing on succeeds for all five entries, including those with an unknown role, no role or
    // an unknown group.
    for (int user = 1; user <= 5; ++user)
        EXPECT_NO_THROW(provider->authorizeSignOn(authzIniSignOn(authzIniUser(user))));
}

TEST_F(AuthzIniProvider, AUserWithAGroupSeesItsSubtreeAndAncestors)
{
    auto provider = create(kAuthzIniUsers);
    const UserUuid sam = authzIniUser(4);
    struct Case
    {
        std::shared_ptr<authztest::AuthzTreeNode> node;
        bool visible;
    };
    // Sales is sam's own group, Sales East lies below it and All above it. Lab is a sibling of
    // Sales and stays hidden.
    for (const Case& c :
         {Case{tree.sales, true}, Case{tree.salesEast, true}, Case{tree.root, true}, Case{tree.lab, false}})
        EXPECT_EQ(provider->isGroupVisible(sam, c.node->getKey().uuid), c.visible) << c.node->name().toUtf8String();
    EXPECT_TRUE(provider->isDeviceVisible(sam, tree.pcS->getKey().uuid));
    EXPECT_FALSE(provider->isDeviceVisible(sam, tree.pcL->getKey().uuid));

    const std::vector<AccessRight> groupsRead{{web::rights::groupsAndComputers, AccessType::Read}};
    EXPECT_TRUE(provider->hasRightsInGroup(sam, groupsRead, tree.salesWest->getKey().uuid));
    EXPECT_FALSE(provider->hasRightsInGroup(sam, groupsRead, tree.lab->getKey().uuid))
        << "a group outside the user's matrix";
    // With no rights to check the answer is yes, even for Lab, where the same user was just
    // refused.
    EXPECT_TRUE(provider->hasRightsInGroup(sam, {}, tree.lab->getKey().uuid));
    EXPECT_EQ(provider->getHomeGroup(sam, groupsRead.front()), tree.sales->getKey().uuid);
    // The home group depends on the right and not on the user alone: groups and computers lead to
    // Sales, while this right falls back to the top group.
    EXPECT_EQ(provider->getHomeGroup(sam, {web::rights::createManageRules, AccessType::Write}), web::rights::allGroup);

    // A group name the tree does not know leaves the user at the root.
    EXPECT_TRUE(provider->isGroupVisible(authzIniUser(5), tree.lab->getKey().uuid));
    EXPECT_TRUE(reporter.contains("The group 'No such group' of an INI user is not in the groups tree"));
}

TEST_F(AuthzIniProvider, EntriesOutliveForgetAndUnknownUsersAreRefused)
{
    auto provider = create(kAuthzIniUsers);
    // Users come from the INI file, so forgetting one must not remove the entry; rita stays known
    // and enabled.
    provider->forgetUser(authzIniUser(2));
    EXPECT_TRUE(provider->isUserKnown(authzIniUser(2)));
    EXPECT_TRUE(provider->isUserEnabled(authzIniUser(2)));

    const UserUuid stranger = authzIniUser(99);
    EXPECT_FALSE(provider->isUserKnown(stranger));
    // The sign-on error is a general sentence without the UUID; the UUID appears only in the log
    // message checked next.
    EXPECT_EQ(authzIniFailure([&] { provider->authorizeSignOn(authzIniSignOn(stranger)); }),
              "This user does not have sufficient permissions to access Korvan Sentivar.");
    EXPECT_TRUE(reporter.contains("User unauthorized: no sufficient permissions to access "
                                  "[a0000000-0000-0000-0000-000000000099]"));
    // The list is empty, which passes for a known user, so the refusal here comes from the user
    // being unknown and not from a missing right.
    EXPECT_EQ(authzIniFailure([&] { provider->authorize(stranger, "t", {}); }),
              "User a0000000-0000-0000-0000-000000000099 is unknown or session expired");
    EXPECT_THROW(provider->hasRights(stranger, {}), web::AuthorizationProviderError);
}

TEST_F(AuthzIniProvider, MockAccessRightsReplaceTheRolesAndBindToGroups)
{
    // An item reads right:type:group:home group. Rita may write rules in Sales with new objects
    // going to Lab, and may read the audit log in Lab. The presence of the section matters for the
    // other users too, as the check on user 1 below shows.
    auto provider = create(kAuthzIniUsers + "[MockAccessRights]\n"
                                            "a0000000-0000-0000-0000-000000000002=00000000-0000-0000-7022-000000000018:"
                                            "Write:Sales:Lab, 00000000-0000-0000-7022-000000000039:Read:Lab:Lab\n");
    const UserUuid rita = authzIniUser(2);
    const AccessRight rulesWrite{web::rights::createManageRules, AccessType::Write};
    const AccessRight rulesUse{web::rights::createManageRules, AccessType::Use};
    EXPECT_TRUE(provider->hasRightsInGroup(rita, std::vector{rulesWrite}, tree.salesEast->getKey().uuid));
    EXPECT_TRUE(provider->hasRightsInGroup(rita, std::vector{rulesUse}, tree.sales->getKey().uuid));
    // Lab is only the home group of this right; being a home group does not grant the right there.
    EXPECT_FALSE(provider->hasRightsInGroup(rita, std::vector{rulesWrite}, tree.lab->getKey().uuid));
    // No group is named in this call, so both rights pass together although one is bound to Sales
    // and the other to Lab.
    EXPECT_TRUE(allowed(*provider, rita, {rulesWrite, {web::rights::auditLog, AccessType::Read}}));
    EXPECT_FALSE(allowed(*provider, rita, {{web::rights::importExportRules, AccessType::Write}}))
        << "the role's rights no longer apply";
    EXPECT_EQ(provider->getHomeGroup(rita, rulesWrite), tree.lab->getKey().uuid);
    EXPECT_FALSE(provider->isDeviceVisible(rita, tree.pcS->getKey().uuid)) << "rights with a matrix see no devices";
    EXPECT_TRUE(provider->isGroupVisible(rita, tree.lab->getKey().uuid));
    // The same right passes for user 1 in the role test, where the INI text has no
    // MockAccessRights section.
    EXPECT_FALSE(allowed(*provider, authzIniUser(1), {{web::consoleRightId(0x7022, 0x1), AccessType::Write}}))
        << "a user without an entry gets no rights from its role";

    // The rights dump names the groups.
    EXPECT_TRUE(reporter.contains("VQ received access rights for user a0000000-0000-0000-0000-000000000002:\n"
                                  "Visible groups:"));
    EXPECT_TRUE(reporter.contains("\n\tCreate & Manage Rules:Write\tLab"));
    EXPECT_TRUE(reporter.contains("\nAccess rights per group:"));
}

TEST_F(AuthzIniProvider, UnreadableUsersEndTheFactory)
{
    // The item stops after the group and lacks the home group. The provider must fail while it is
    // being created, not at the first question about this user. Only part of the message is
    // compared, as further detail may follow it.
    EXPECT_NE(authzIniFailure([&] {
                  create(kAuthzIniUsers + "[MockAccessRights]\n"
                                          "a0000000-0000-0000-0000-000000000002=00000000-0000-0000-7022-000000000018:"
                                          "Write:Sales\n");
              }).find("Cannot parse 'MockAccessRights' entry for user a0000000-0000-0000-0000-000000000002"),
              std::string::npos);
    // Here the user entry itself is incomplete: it has a password but no UUID.
    EXPECT_NE(authzIniFailure([&] { create("[MockUsers]\nbad=only-password\n"); }).find("Invalid parameter"),
              std::string::npos);
}

}  // namespace
