// The console users' names, settings, presets and search pages, and the agents' errors, on MariaDB.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/TypedUuid.h"
#include "common/utils/UuidText.h"
#include "db/access/ConsoleUserRecords.h"
#include "db/access/IConsoleUsersData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;
using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

const UserUuid kAnna{utils::parseUuid("11111111-0000-4000-8000-000000000001")};
const UserUuid kBert{utils::parseUuid("11111111-0000-4000-8000-000000000002")};
// Stands for no particular user. Settings stored under it are kept and replaced just as those of a
// real user.
const UserUuid kNobody{};

// Each test begins with these five tables empty. The tables console_user_names and clients_groups
// are not among them, so tests that use those have to deal with rows already there.
class ConsoleUsersData : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM user_settings; DELETE FROM user_presets; DELETE FROM setting_sections; "
              "DELETE FROM external_search_pages; DELETE FROM client_errors;");
    }
};

TEST_F(ConsoleUsersData, SettingsAreKeptPerUserAndSection)
{
    auto data = make();
    // An unset result says that nothing was stored, which an empty text could not tell apart from
    // a stored empty one.
    EXPECT_EQ(data.area<da::IConsoleUsersData>()->getUserSettings(kAnna, "grid"), std::nullopt) << "no text stored yet";

    data.area<da::IConsoleUsersData>()->setUserSettings(kAnna, "grid", "first");
    data.area<da::IConsoleUsersData>()->setUserSettings(kAnna, "grid", "second");
    data.area<da::IConsoleUsersData>()->setUserSettings(kBert, "grid", "bert's");
    // Storing twice for this user must replace too. A unique key in SQL allows several NULLs side
    // by side, so a user kept as NULL would gain a second row here.
    data.area<da::IConsoleUsersData>()->setUserSettings(kNobody, "grid", "nobody's");
    data.area<da::IConsoleUsersData>()->setUserSettings(kNobody, "grid", "nobody's again");
    // Section names differ by case.
    data.area<da::IConsoleUsersData>()->setUserSettings(kAnna, "Grid", "upper");

    struct Case
    {
        UserUuid user;
        const char* section;
        const char* expected;
    };
    // All reads come after all writes, so a write that spilled over to another user or section
    // would show in one of these cases.
    for (const Case& c : std::vector<Case>{{kAnna, "grid", "second"},
                                           {kBert, "grid", "bert's"},
                                           {kNobody, "grid", "nobody's again"},
                                           {kAnna, "Grid", "upper"}})
    {
        // Adds the section to a failure message, since all cases share the same line.
        SCOPED_TRACE(c.section);
        EXPECT_EQ(data.area<da::IConsoleUsersData>()->getUserSettings(c.user, c.section),
                  std::optional<std::string>(c.expected));
    }
    // Six writes used two names, "grid" and "Grid": a section has one row that all users share,
    // and its case is kept.
    EXPECT_EQ(query("SELECT COUNT(*) FROM setting_sections"), "2\n");
}

TEST_F(ConsoleUsersData, PresetsAreStoredReplacedAndDeletedByName)
{
    auto data = make();
    data.area<da::IConsoleUsersData>()->updatePreset(kAnna, "alarms", {"mine", R"({"name":"mine","v":1})"});
    // Replaced, then the same data again: neither fails.
    data.area<da::IConsoleUsersData>()->updatePreset(kAnna, "alarms", {"mine", R"({"name":"mine","v":2})"});
    // For an update that changes nothing, MariaDB by default reports no affected rows. Code that
    // took that count for a missing preset would fail on this call.
    data.area<da::IConsoleUsersData>()->updatePreset(kAnna, "alarms", {"mine", R"({"name":"mine","v":2})"});
    data.area<da::IConsoleUsersData>()->updatePreset(kAnna, "alarms", {"another", "{}"});
    data.area<da::IConsoleUsersData>()->updatePreset(kBert, "alarms", {"mine", "{}"});

    // The list is sorted by name, so "another" comes first although it was stored last. Bert's
    // preset of the same section must not appear.
    std::vector<da::Preset> presets = data.area<da::IConsoleUsersData>()->selectPresets(kAnna, "alarms");
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "another");
    EXPECT_EQ(presets[1].data, R"({"name":"mine","v":2})");

    // The name alone picks the preset to delete, so its data may stay empty. The result tells
    // whether a row went away: true the first time, false once it is gone.
    EXPECT_TRUE(data.area<da::IConsoleUsersData>()->deletePreset(kAnna, "alarms", {"mine", ""}));
    EXPECT_FALSE(data.area<da::IConsoleUsersData>()->deletePreset(kAnna, "alarms", {"mine", ""}));
    // Bert's preset has the same name and section as the deleted one, so it survives only if the
    // delete also looks at the user.
    EXPECT_EQ(data.area<da::IConsoleUsersData>()->selectPresets(kBert, "alarms").size(), 1u);
    EXPECT_EQ(data.area<da::IConsoleUsersData>()->selectPresets(kAnna, "alarms").size(), 1u);
}

TEST_F(ConsoleUsersData, SearchPagesAreOrderedReplacedByLabelAndDeletedById)
{
    auto data = make();
    // Three calls leave two pages, because the label "Later" is used twice: the last call replaces
    // both link and order, 5 becoming 7. An order may be negative and then sorts ahead of the
    // positive ones.
    data.area<da::IConsoleUsersData>()->setExternalSearchPage(da::ExternalSearchType::WebSearch, 5, "Later",
                                                              "https://b/?q=<>");
    data.area<da::IConsoleUsersData>()->setExternalSearchPage(da::ExternalSearchType::WebSearch, -3, "First",
                                                              "https://a/?q=<>");
    data.area<da::IConsoleUsersData>()->setExternalSearchPage(da::ExternalSearchType::WebSearch, 7, "Later",
                                                              "https://c/?q=<>");

    const std::vector<da::SearchPageInfo> pages =
        data.area<da::IConsoleUsersData>()->getExternalSearchPages(da::ExternalSearchType::WebSearch);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].label, "First");
    EXPECT_EQ(pages[0].order, -3);
    EXPECT_EQ(pages[1].link, "https://c/?q=<>");
    EXPECT_EQ(pages[1].order, 7);

    // The id is taken from the page just read, as setExternalSearchPage is given none. A second
    // delete of the same id reports false.
    EXPECT_TRUE(data.area<da::IConsoleUsersData>()->deleteExternalSearchPage(pages[0].searchPageId));
    EXPECT_FALSE(data.area<da::IConsoleUsersData>()->deleteExternalSearchPage(pages[0].searchPageId));
}

TEST_F(ConsoleUsersData, ErrorsArePagedNewestFirstForTheNamedComputersOnly)
{
    auto data = make();
    // The computer needs a row here for its name to be found. SetUp does not clear this table, so
    // an existing row 501 is renamed where a plain insert would fail.
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (501, 1, 'pc-a', 0) "
          "ON DUPLICATE KEY UPDATE name = 'pc-a'");
    data.area<da::IConsoleUsersData>()->reportError(501, "older");
    // There is no WHERE, so this has to run while "older" is the only error; reportError takes no
    // time, and moving this row back fixes the order of the two.
    query("UPDATE client_errors SET error_time = '2026-01-01 00:00:00'");
    // The text is longer than what is kept: of 2000 characters the first 1024 are expected back.
    data.area<da::IConsoleUsersData>()->reportError(501, std::string(2000, 'x'));
    data.area<da::IConsoleUsersData>()->reportError(502, "other computer");

    da::ErrorPage page = data.area<da::IConsoleUsersData>()->getErrors({501}, 0, 10);
    EXPECT_EQ(page.total, 2u);
    ASSERT_EQ(page.errors.size(), 2u);
    EXPECT_EQ(page.errors[0].errorMessage, std::string(1024, 'x'));
    EXPECT_EQ(page.errors[0].computerName, "pc-a");
    EXPECT_EQ(page.errors[1].errorMessage, "older");
    // tm_year counts from 1900, so 2026 reads as 126.
    EXPECT_EQ(page.errors[1].timestamp.tm_year, 126);

    // Skips one error and takes one. The total still counts all three errors of both computers,
    // not just those on the page.
    page = data.area<da::IConsoleUsersData>()->getErrors({501, 502}, 1, 1);
    EXPECT_EQ(page.total, 3u);
    EXPECT_EQ(page.errors.size(), 1u);

    // No computer: nothing, without a statement.
    page = data.area<da::IConsoleUsersData>()->getErrors({}, 0, 10);
    EXPECT_TRUE(page.errors.empty());
    EXPECT_EQ(page.total, 0u);
}

// The stored users in binary name order (letter case counts, then the uuid), each with the class its uuid
// gives: the built-in user, the system users beside it and the nil and all-ones uuids, or an ordinary user.
TEST_F(ConsoleUsersData, WebConsoleUsersAreListedByBinaryNameWithTheirSystemClass)
{
    // The fixture leaves this table alone, so the test empties it first. The names and UUIDs go in
    // unsorted, so the expected order cannot come from insertion.
    query("DELETE FROM console_user_names;"
          "INSERT INTO console_user_names (user_uuid, name) VALUES"
          " (UNHEX('00000000000000007002000000000011'), 'X'),"
          " (UNHEX('5B0C1F6E3D554C1A9F0E2A7D6C9B8E01'), 'X'),"
          " (UNHEX('00000000000000007002000000000010'), 'X'),"
          " (UNHEX('00000000000000007002000000000002'), 'admin'),"
          " (UNHEX('00000000000000000000000000000000'), 'Admin'),"
          " (UNHEX('FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'), 'Zed'),"
          " (UNHEX('00000000000000007003000000000010'), 'B')");
    const std::vector<da::WebConsoleUserEx> users = make().area<da::IConsoleUsersData>()->getWebConsoleUsers();
    std::string listed;
    for (const auto& user : users)
        listed += utils::toUuidString(user.uuid) + " " + user.name + " " + std::to_string(user.userSystemClass) + "\n";
    // Capital letters have smaller byte values than small ones, so "admin" comes after "Zed". The
    // three users named X follow by UUID. The one with 7003 in its UUID is ordinary (0), though it
    // differs from a system user (2) only in that group.
    EXPECT_EQ(listed, "00000000-0000-0000-0000-000000000000 Admin 2\n"
                      "00000000-0000-0000-7003-000000000010 B 0\n"
                      "00000000-0000-0000-7002-000000000010 X 2\n"
                      "00000000-0000-0000-7002-000000000011 X 2\n"
                      "5b0c1f6e-3d55-4c1a-9f0e-2a7d6c9b8e01 X 0\n"
                      "ffffffff-ffff-ffff-ffff-ffffffffffff Zed 2\n"
                      "00000000-0000-0000-7002-000000000002 admin 1\n");
    // Removes the rows again, because SetUp would not do it for the next test.
    query("DELETE FROM console_user_names");
}

}  // namespace
