/*
 * Checks the free functions that parse, translate, order, compare and print the console's access
 * rights. A right is a UUID, mostly composed from a family and a number, together with an access
 * type. The tests pin rules that callers rely on: translation keeps the rights it was given and
 * returns them sorted with their targets, types compare by rank and not by their numeric value,
 * and product access depends on the console's level. The tests share no state, only two small
 * helpers.
 */
#include "web/auth/AccessRights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"

namespace
{

using taliso::AccessRight;
using taliso::AccessType;

// Family and number become the last two groups of the UUID: 0x7022 and 0x99 give
// 00000000-0000-0000-7022-000000000099. The type is a plain number, so AccessType::Write and a
// bare 2 mean the same.
AccessRight authzRight(std::uint16_t family, std::uint64_t number, std::int32_t type)
{
    return AccessRight{web::consoleRightId(family, number), type};
}

std::vector<AccessRight> authzTranslate(int level, std::vector<AccessRight> rights)
{
    return web::translateLegacyRights(level, rights);
}

// Matching ignores case but is otherwise exact: a plural, a leading blank, an empty string and a
// number are refused, and so is "None", although AccessType::None exists.
TEST(AuthzAccessRights, AccessTypesParseInAnyCaseAndNothingElse)
{
    struct Case
    {
        const char* text;
        std::int32_t type;
    };
    for (const Case& c : {Case{"Read", 1}, Case{"write", 2}, Case{"READOWN", 3}, Case{"WriteOwn", 4}, Case{"uSe", 5}})
        EXPECT_EQ(web::parseAccessType(c.text), c.type) << c.text;
    for (const char* bad : {"Writes", "", " Read", "None", "1"})
    {
        // A try block in place of EXPECT_THROW lets the message be compared too; it quotes the
        // refused text exactly as given.
        try
        {
            web::parseAccessType(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("Wrong access type '") + bad + "'");
        }
    }
}

TEST(AuthzAccessRights, LegacyRightsTranslateByLevel)
{
    const AccessRight userRead = authzRight(0x7004, 0x43, AccessType::Read);
    const AccessRight productRead = authzRight(0x7022, 0x30, AccessType::Read);
    const AccessRight auditRead = authzRight(0x7022, 0x39, AccessType::Read);
    // The translated right stays in the result beside its target: Read on 0x7004/0x43 adds Read on
    // 0x7022/0x30.
    EXPECT_EQ(authzTranslate(0, {userRead}), (std::vector<AccessRight>{userRead, productRead}));

    // The product-role table does not match "Client Tasks", so it passes through beside its seven targets.
    const auto clientTasks = authzTranslate(0, {authzRight(0x7004, 0x18, AccessType::Write)});
    std::vector<AccessRight> expected{authzRight(0x7004, 0x18, 2)};
    for (std::uint64_t task : {0x2035, 0x2002, 0x2008, 0x2043, 0x2044, 0x2039, 0x2049})
        expected.push_back(authzRight(0x7004, task, 2));
    // The result comes back in AccessRightOrder, while the list above has 0x2035 before 0x2002, so
    // it has to be sorted before the comparison.
    std::sort(expected.begin(), expected.end(), taliso::AccessRightOrder());
    EXPECT_EQ(clientTasks, expected);

    // Level 1 adds "Audit Log" Read, unless an equivalent (ReadOwn) is there already.
    EXPECT_EQ(authzTranslate(1, {userRead}), (std::vector<AccessRight>{userRead, productRead, auditRead}));
    const AccessRight auditOwn = authzRight(0x7022, 0x39, AccessType::ReadOwn);
    EXPECT_EQ(authzTranslate(1, {auditOwn}), (std::vector<AccessRight>{auditOwn}));
    // At level 3 the audit right is not added, and the result equals that of level 0.
    EXPECT_EQ(authzTranslate(3, {userRead}), (std::vector<AccessRight>{userRead, productRead}));

    // "Run command" becomes "Remote Shell Access" at levels 1 and 2 only.
    const AccessRight runCommand = authzRight(0x7004, 0x2009, AccessType::Use);
    const AccessRight remoteShell = authzRight(0x7022, 0x40, AccessType::Use);
    EXPECT_EQ(authzTranslate(2, {runCommand}), (std::vector<AccessRight>{runCommand, remoteShell}));
    EXPECT_EQ(authzTranslate(0, {runCommand}), (std::vector<AccessRight>{runCommand}));
}

// The ranks run Read and ReadOwn, then Use, then Write, unlike the numbers 1, 3, 5 and 2. Neither
// Read nor ReadOwn is less than the other, so a set or map with this order treats them as one key.
TEST(AuthzAccessRights, RightsOrderByUuidThenTypeRank)
{
    taliso::AccessRightOrder less;
    const AccessRight read = authzRight(0x7022, 0x2, AccessType::Read);
    const AccessRight own = authzRight(0x7022, 0x2, AccessType::ReadOwn);
    const AccessRight use = authzRight(0x7022, 0x2, AccessType::Use);
    const AccessRight write = authzRight(0x7022, 0x2, AccessType::Write);
    EXPECT_TRUE(less(read, use));
    EXPECT_TRUE(less(use, write));
    EXPECT_FALSE(less(read, own));
    EXPECT_FALSE(less(own, read));
    // The UUID decides before the type: Write on 0x2 sorts ahead of Read on 0x3 in spite of its
    // higher rank.
    EXPECT_TRUE(less(write, authzRight(0x7022, 0x3, AccessType::Read)));
    // Bytes compare unsigned: ffffffff-... sorts after 00000000-...
    EXPECT_TRUE(
        less(authzRight(0x7022, 0x39, 1), AccessRight{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"), 1}));
}

TEST(AuthzAccessRights, ProductAccessDependsOnTheConsoleLevel)
{
    struct Case
    {
        int level;
        boost::uuids::uuid right;
        bool access;
    };
    const auto administrator = web::consoleRightId(0x7004, 0x44);
    const auto product = web::consoleRightId(0x7022, 0x30);
    // Level 0 accepts 0x7004/0x44. Level 1 accepts 0x7022 with 0x1 and 0x29, but neither 0x0 nor
    // 0x30. Levels 2 and 3 accept 0x7022/0x30. Levels outside that range, such as 4 and -1, refuse
    // even the administrator right.
    const Case cases[] = {
        {0, administrator, true},
        {0, product, false},
        {1, web::consoleRightId(0x7022, 0x0), false},
        {1, web::consoleRightId(0x7022, 0x1), true},
        {1, web::consoleRightId(0x7022, 0x29), true},
        {1, product, false},
        {2, product, true},
        {3, product, true},
        {3, web::consoleRightId(0x7022, 0x29), false},
        {4, administrator, false},
        {-1, administrator, false},
    };
    for (const Case& c : cases)
    {
        const std::vector<AccessRight> rights{{c.right, AccessType::Read}};
        EXPECT_EQ(web::hasProductAccess(c.level, rights), c.access)
            << "level " << c.level << " " << utils::toUuidString(c.right);
    }
    EXPECT_FALSE(web::hasProductAccess(3, std::vector<AccessRight>{}));
}

// The first list is what is held, the second what is wanted. A held right covers a wanted one with
// the same UUID and an equal or lower rank, so Write covers Read but Read does not cover Use. The
// result keeps the order of the wanted list: 0x2 stays ahead of 0x1 in the last check.
TEST(AuthzAccessRights, UncoveredRightsCompareTypeRanks)
{
    const AccessRight write = authzRight(0x7022, 0x1, AccessType::Write);
    const AccessRight read = authzRight(0x7022, 0x1, AccessType::Read);
    const AccessRight use = authzRight(0x7022, 0x1, AccessType::Use);
    const AccessRight other = authzRight(0x7022, 0x2, AccessType::Read);
    EXPECT_TRUE(web::uncoveredRights(std::vector{write}, std::vector{read}).empty());
    EXPECT_EQ(web::uncoveredRights(std::vector{read}, std::vector{use}), std::vector{use});
    EXPECT_EQ(web::uncoveredRights(std::vector{read}, std::vector{other, read, write}),
              (std::vector<AccessRight>{other, write}));
}

// A right prints as its name, a colon and its type. A right without a known name falls back to its
// UUID, and a type without a name, such as None or 9, gives an empty text and no error.
TEST(AuthzAccessRights, DisplayNamesAndTexts)
{
    EXPECT_EQ(web::rightText(authzRight(0x7022, 0x39, AccessType::Read)), "Audit Log:Read");
    EXPECT_EQ(web::rightText(authzRight(0x7004, 0x43, AccessType::None)), "Sentivar User:");
    EXPECT_EQ(web::rightText(authzRight(0x7022, 0x99, AccessType::Use)), "00000000-0000-0000-7022-000000000099:Use");
    EXPECT_EQ(web::rightDisplayName({utils::parseUuid("ffffffff-ffff-ffff-7022-000000000001"), 0}),
              "Database Migration* (internal)");
    EXPECT_EQ(web::rightDisplayName({utils::parseUuid("0ca0614c-f6d2-4948-b79c-597f9d8e4549"), 0}), "Unmanaged group");
    EXPECT_EQ(web::accessTypeName(9), "");

    EXPECT_TRUE(web::isInheritedRight(authzRight(0x7004, 0x3013, AccessType::Write)));
    EXPECT_TRUE(web::isInheritedRight(authzRight(0x7004, 0x42, AccessType::None)));
    EXPECT_FALSE(web::isInheritedRight(authzRight(0x7004, 0x2009, AccessType::Read)));
}

// Exactly eleven entries already end in dots, although nothing was dropped, and twelve give the
// same text. A caller cannot tell the two apart.
TEST(AuthzAccessRights, UuidListsAreCutAfterTheEleventh)
{
    std::vector<boost::uuids::uuid> uuids;
    // The numbers print in hexadecimal, so the eleventh UUID ends in 0b.
    for (std::uint64_t i = 1; i <= 12; ++i)
        uuids.push_back(web::consoleRightId(0x7022, i));
    EXPECT_EQ(web::uuidListText(std::span(uuids).first(2)),
              "00000000-0000-0000-7022-000000000001, 00000000-0000-0000-7022-000000000002");
    const std::string eleven = web::uuidListText(std::span(uuids).first(11));
    EXPECT_TRUE(eleven.ends_with("00000000-0000-0000-7022-00000000000b...")) << eleven;
    EXPECT_EQ(web::uuidListText(uuids), eleven);
    EXPECT_EQ(web::uuidListText({}), "");
}

}  // namespace
