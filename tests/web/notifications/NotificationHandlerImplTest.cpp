/*
 * Each test makes a fresh handler over one database shared by the suite, sends it a few reports
 * and reads the resulting rows back with SQL. Since that database outlives the single test, its
 * tables are emptied before each one. The expected strings rely on the text form of a query
 * result: columns parted by tabs and a newline after each row. Rows are told apart by their order
 * of id, and no test expects a particular id.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/utils/Ticks.h"
#include "support/FakeTimeSource.h"
#include "support/ShippedDataAccess.h"
#include "web/notifications/NotificationHandlerImpl.h"

// The handler over the shipped schema on MariaDB, for the statements it builds itself: the fragments it extends
// the area's update with pick the rows of their subject and keep the largest size, and a cut text still finds
// its row. Its decisions are tested over the areas' fakes in NotificationHandlerAreasTest, the area's own
// statements in tests/db/access/DataAccessNotificationsTest.

namespace
{

// The number of seconds alone would fit an int; the LL suffix makes the multiplication by the tick
// rate at least 64 bits wide.
constexpr std::int64_t kStart = 1'797'415'200LL * utils::kTicksPerSecond;

class NotificationHandlerTest : public ::testing::Test
{
protected:
    // Built once for the suite and released explicitly in TearDownTestSuite, so the database
    // access does not linger until static objects are destroyed at program exit.
    static void SetUpTestSuite() { data = std::make_unique<vqtest::ShippedDataAccess>("notif"); }
    static void TearDownTestSuite() { data.reset(); }

    void SetUp() override
    {
        // Three statements go in one call. Without this, rows left by an earlier test would still
        // count as active and change both the row counts and whether a report inserts or updates.
        query("DELETE FROM notifications; DELETE FROM notification_descriptions; DELETE FROM action_history");
    }

    // The handler gets a plain pointer while the fixture's static unique_ptr keeps ownership, so a
    // handler must be gone before the suite is torn down. The tests hold theirs in a local
    // variable.
    std::unique_ptr<web::NotificationHandlerImpl> make()
    {
        return std::make_unique<web::NotificationHandlerImpl>(data->log, data.get(), time);
    }

    static std::string query(const std::string& sql) { return data->query(sql); }

    static std::unique_ptr<vqtest::ShippedDataAccess> data;
    // A member of the fixture, so each test begins at kStart again.
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(kStart))};
};

std::unique_ptr<vqtest::ShippedDataAccess> NotificationHandlerTest::data;

TEST_F(NotificationHandlerTest, RepeatedReportsOfOneDiskKeepOneRowWithTheLargestSize)
{
    auto handler = make();
    // For C: the sizes arrive as 10, 5, 20: the 5 leaves the stored 10 alone and the 20 replaces
    // it. /var is another subject and gets its own row with 7.
    handler->onFullDisk("C:", 10);
    handler->onFullDisk("C:", 5);
    handler->onFullDisk("C:", 20);
    handler->onFullDisk("/var", 7);
    EXPECT_EQ(query("SELECT type, additional_info, secondary_object_id, state FROM notifications ORDER BY id"),
              "4\tC:\t20\t0\n4\t/var\t7\t0\n");
    // Each stored row got a description in English and the three translated languages.
    EXPECT_EQ(query("SELECT COUNT(*) FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
                    "WHERE n.additional_info = 'C:'"),
              "4\n");
    // Looks for the sentence inside the whole text, so wording around it may change freely.
    // Language 0 is the row holding the English text.
    EXPECT_NE(query("SELECT text FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
                    "WHERE n.additional_info = 'C:' AND d.language = 0")
                  .find("There's not enough disk space on drive C: to store data from endpoints."),
              std::string::npos);
}

TEST_F(NotificationHandlerTest, ConditionsKeptOncePerTypeIgnoreReportsForAnotherSubjectWhileActive)
{
    auto handler = make();
    // The D: report is ignored although 500 is larger than 100: for these types one active row
    // blocks reports on other subjects, while a full disk is tracked per drive. The repunet report
    // carries no subject, so its row has an empty additional_info.
    handler->onTooLargeEstimatedDbSize("C:", 100);
    handler->onTooLargeEstimatedDbSize("D:", 500);
    handler->onDeprecatedDbVersion("MariaDB 10.3");
    handler->onDeprecatedDbVersion("MariaDB 10.4");
    handler->onSha1SignatureAlgorithmUsed("first.example");
    handler->onSha1SignatureAlgorithmUsed("second.example");
    handler->onRepunetConnectivityProblem();
    handler->onRepunetConnectivityProblem();
    EXPECT_EQ(query("SELECT type, additional_info, secondary_object_id FROM notifications ORDER BY id"),
              "5\tC:\t100\n13\tMariaDB 10.3\t0\n12\t\t0\n2\t\t0\n");
}

TEST_F(NotificationHandlerTest, KeyedReportsInsertPerKeyAndUpdateTheirRow)
{
    auto handler = make();
    // Suggestion 31 is reported with 4 and then 9, leaving one row with 9, while 32 gets a row of
    // its own. The setting's name is the key for general_log, so its repeat adds nothing. Purge
    // failures differ: the same argument reported twice is expected to leave two rows.
    handler->onEnableExclusionSuggestion(31, 4);
    handler->onEnableExclusionSuggestion(31, 9);
    handler->onEnableExclusionSuggestion(32, 1);
    handler->onDbSettingOn("general_log");
    handler->onDbSettingOn("general_log");
    handler->onPurgeFailed(3);
    handler->onPurgeFailed(3);
    handler->onAutomaticFilterCreated({77, "Filter of noisy.exe"});
    EXPECT_EQ(query("SELECT type, object_id, secondary_object_id, additional_info FROM notifications ORDER BY id"),
              "1\t31\t9\t\n1\t32\t1\t\n6\t0\t0\tgeneral_log\n3\t3\t0\t\n3\t3\t0\t\n7\t77\t0\tFilter of noisy.exe\n");
}

TEST_F(NotificationHandlerTest, AMuteReportedAgainUpdatesOnlyTheRowOfItsComputer)
{
    auto handler = make();
    const auto end1 = std::chrono::system_clock::time_point(std::chrono::seconds(4'102'444'800));  // 2100-01-01
    const auto end2 = end1 + std::chrono::hours(1);
    // The three numbers land in object_id, secondary_object_id and tertiary_object_id. The second
    // call repeats computer 12 and key 555, so it overwrites the size, text and expiration: 100
    // becomes 150 and the end moves one hour on, read back as 01:00:00.
    handler->onDetectionsMute(12, 100, 555, "pc-1;10:00;11:00", end1);
    handler->onDetectionsMute(12, 150, 555, "pc-1;10:00;12:00", end2);
    // Same key from another computer: the active row is not that computer's, so nothing changes.
    handler->onDetectionsMute(13, 999, 555, "pc-2;10:00;13:00", end2);
    EXPECT_EQ(query("SELECT object_id, secondary_object_id, tertiary_object_id, additional_info, expiration "
                    "FROM notifications"),
              "12\t150\t555\tpc-1;10:00;12:00\t2100-01-01 01:00:00\n");
    EXPECT_NE(query("SELECT description_id FROM notifications"), "0\n");
}

TEST_F(NotificationHandlerTest, RulesContentUpdateRewritesTheActiveRowsTextAndDescription)
{
    auto handler = make();
    handler->onRulesExclusionsUpdate(1203, 4, 2);
    // Must be read before the second report, which points the same row at another description. The
    // join further down follows the new id and therefore sees the current text.
    const std::string firstDescription = query("SELECT description_id FROM notifications");
    handler->onRulesExclusionsUpdate(1204, 1, 0);
    EXPECT_EQ(query("SELECT type, additional_info FROM notifications"), "10\t1204;1;0\n");
    EXPECT_NE(query("SELECT description_id FROM notifications"), firstDescription);
    EXPECT_NE(query("SELECT d.text FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
                    "WHERE d.language = 0")
                  .find("updated to version 1204"),
              std::string::npos);
}

TEST_F(NotificationHandlerTest, AdditionalInfoIsCutToUtf16UnitsWithoutSplittingAPair)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* storedLength;  // code points as the database counts them
    };
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    // The limit is 256 UTF-16 units. After 255 letters the pair would take units 256 and 257, so
    // it is dropped whole and 255 remain. After 254 letters it fills units 255 and 256 and stays,
    // yet the database counts it as one character, which again gives 255.
    const Case cases[] = {
        {"300 units", std::string(300, 'a'), "256\n"},
        {"pair across the limit", std::string(255, 'b') + face + std::string(40, 'b'), "255\n"},
        {"pair before the limit", std::string(254, 'c') + face + std::string(40, 'c'), "255\n"},
    };
    auto handler = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        handler->onDbSettingOn(c.text);
        EXPECT_EQ(query("SELECT CHAR_LENGTH(additional_info) FROM notifications ORDER BY id DESC LIMIT 1"),
                  c.storedLength);
    }
    // The second report of a cut setting still finds its row.
    handler->onDbSettingOn(cases[0].text);
    // Three rows, one per case: had the lookup compared the uncut 300 letters with the stored 256,
    // the repeat would have added a fourth.
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications"), "3\n");
}

}  // namespace
