// All users' settings and presets, the console users by name, and the slow requests, on MariaDB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "common/utils/UuidText.h"
#include "db/access/ConsoleUserRecords.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IConsoleUsersData.h"
#include "db/access/UserSettingRecords.h"
#include "db/access/UserSettingsConversionAccess.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;
using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

const UserUuid kAnna{utils::parseUuid("11111111-0000-4000-8000-000000000001")};
const UserUuid kBert{utils::parseUuid("11111111-0000-4000-8000-000000000002")};
const UserUuid kNobody{};

class UsersSettingsData : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM user_settings; DELETE FROM user_presets; DELETE FROM setting_sections; "
              "DELETE FROM console_user_names; DELETE FROM slow_requests;");
    }
};

TEST_F(UsersSettingsData, EveryUsersSettingsAndPresetsComeWithTheirSectionNames)
{
    auto data = make();
    data.area<da::IConsoleUsersData>()->setUserSettings(kBert, "alarms", "bert alarms");
    data.area<da::IConsoleUsersData>()->setUserSettings(kNobody, "alarms", "nobody alarms");
    data.area<da::IConsoleUsersData>()->setUserSettings(kAnna, "incidents", "anna incidents");
    data.area<da::IConsoleUsersData>()->updatePreset(kAnna, "alarms", da::Preset{"mine", "anna preset"});
    data.area<da::IConsoleUsersData>()->updatePreset(kNobody, "incidents", da::Preset{"shared", "nobody preset"});

    const std::vector<da::UserSetting> settings = data.area<da::IConsoleUsersData>()->getUsersSettings();
    ASSERT_EQ(settings.size(), 3u);
    // A user kept as no user reads back as the nil UUID; the rows come by user, then section.
    EXPECT_EQ(settings[0].user, kNobody);
    EXPECT_EQ(settings[0].section, "alarms");
    EXPECT_EQ(settings[0].value, "nobody alarms");
    EXPECT_EQ(settings[1].user, kAnna);
    EXPECT_EQ(settings[1].section, "incidents");
    EXPECT_EQ(settings[2].user, kBert);
    EXPECT_EQ(settings[2].value, "bert alarms");

    const std::vector<da::UserPreset> presets = data.area<da::IConsoleUsersData>()->getUsersPresets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].user, kNobody);
    EXPECT_EQ(presets[0].section, "incidents");
    EXPECT_EQ(presets[0].name, "shared");
    EXPECT_EQ(presets[0].data, "nobody preset");
    EXPECT_EQ(presets[1].user, kAnna);
    EXPECT_EQ(presets[1].section, "alarms");
    EXPECT_EQ(presets[1].name, "mine");
    EXPECT_EQ(presets[1].data, "anna preset");
}

TEST_F(UsersSettingsData, ConsoleUsersAreFoundByUuidAndByName)
{
    auto data = make();
    data.area<da::IConsoleSyncData>()->setTalisoUserDetails(kAnna.uuid(), "anna");
    EXPECT_TRUE(data.area<da::IConsoleUsersData>()->checkIfTalisoUsernameExists(kAnna));
    EXPECT_FALSE(data.area<da::IConsoleUsersData>()->checkIfTalisoUsernameExists(kBert));
    EXPECT_FALSE(data.area<da::IConsoleUsersData>()->checkIfTalisoUsernameExists(kNobody)) << "a nil user is no user";

    EXPECT_EQ(data.area<da::IConsoleUsersData>()->getTalisoUserUuid("anna"), std::optional<UserUuid>(kAnna));
    EXPECT_EQ(data.area<da::IConsoleUsersData>()->getTalisoUserUuid("bert"), std::nullopt);
}

TEST_F(UsersSettingsData, TheDatabaseUpdateSeesUsersAsUuidTexts)
{
    auto data = make();
    data.area<da::IConsoleSyncData>()->setTalisoUserDetails(kAnna.uuid(), "anna");
    data.area<da::IConsoleUsersData>()->setUserSettings(kNobody, "alarms", "before");
    const std::shared_ptr<da::IConsoleUsersData> users = data.area<da::IConsoleUsersData>();
    da::UserSettingsConversionAccess conversion(*users);

    std::vector<dbc::StoredUserSetting> settings;
    ASSERT_TRUE(conversion.getUsersSettings(settings));
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].userUuid, "00000000-0000-0000-0000-000000000000");
    // What was read is written back to the same row, the nil user included.
    ASSERT_TRUE(conversion.setUserSettings(settings[0].userUuid, settings[0].section, "after"));
    ASSERT_TRUE(conversion.updatePreset(utils::toUuidString(kAnna.uuid()), "alarms", "mine", "preset"));
    EXPECT_FALSE(conversion.setUserSettings("anna", "alarms", "never")) << "no UUID text, nothing written";
    EXPECT_EQ(query("SELECT HEX(user_uuid), value FROM user_settings"), "00000000000000000000000000000000\tafter\n");

    std::vector<dbc::StoredUserPreset> presets;
    ASSERT_TRUE(conversion.getUsersPresets(presets));
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].userUuid, utils::toUuidString(kAnna.uuid()));
    EXPECT_EQ(presets[0].presetName, "mine");
    EXPECT_EQ(presets[0].value, "preset");

    std::string uuid;
    ASSERT_TRUE(conversion.getTalisoUserUuid("anna", uuid));
    EXPECT_EQ(uuid, utils::toUuidString(kAnna.uuid()));
    EXPECT_FALSE(conversion.getTalisoUserUuid("bert", uuid));
}

TEST_F(UsersSettingsData, SlowRequestsKeepTheirUserTextsAndMilliseconds)
{
    auto data = make();
    ASSERT_EQ(data.area<da::IConsoleUsersData>()->insertSlowRequest(kAnna, "GET /API/V1/DETECTIONS", "{}", "[1,2]", 200,
                                                                    utils::Ticks(15'000'000)),
              1u);
    // Broken UTF-8 from a peer is replaced, not the reason to lose the row.
    ASSERT_EQ(data.area<da::IConsoleUsersData>()->insertSlowRequest(kNobody, "POST /API/V1/X", "bad \xff byte", "", 500,
                                                                    utils::Ticks(9'999)),
              1u);
    EXPECT_EQ(query("SELECT HEX(user_uuid), request, HEX(request_body), reply, status, duration_ms "
                    "FROM slow_requests ORDER BY id"),
              "11111111000040008000000000000001\tGET /API/V1/DETECTIONS\t7B7D\t[1,2]\t200\t1500\n"
              "NULL\tPOST /API/V1/X\t62616420EFBFBD2062797465\t\t500\t0\n");
}

}  // namespace
