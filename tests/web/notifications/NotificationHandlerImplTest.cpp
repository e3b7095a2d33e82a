#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <memory>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/DataAreas.h"
#include "db/access/IDataAccessFactory.h"
#include "db/access/INotificationsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/NotificationRecords.h"
#include "support/FakeTimeSource.h"
#include "support/ShippedDataAccess.h"
#include "web/auth/IAuditContext.h"
#include "web/notifications/NotificationHandlerImpl.h"

// The handler over the shipped schema on MariaDB: what its reports and resolutions leave in the rows, with the
// statements, procedures and texts of the notifications area. Its decisions alone are tested over the areas'
// fakes in NotificationHandlerAreasTest.

namespace
{

constexpr std::int64_t kStart = 1'797'415'200LL * utils::kTicksPerSecond;

class RecordingAuditContext : public audit_log::IAuditContext
{
public:
    const boost::uuids::uuid& getUserUuid() const override { return user; }
    void markWritten() override { ++written; }

    boost::uuids::uuid user = boost::uuids::string_generator()("6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d");
    int written = 0;
};

class NotificationHandlerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { data = std::make_unique<vqtest::ShippedDataAccess>("notif"); }
    static void TearDownTestSuite() { data.reset(); }

    void SetUp() override
    {
        query("DELETE FROM notifications; DELETE FROM notification_descriptions; DELETE FROM action_history");
    }

    std::unique_ptr<web::NotificationHandlerImpl> make()
    {
        return std::make_unique<web::NotificationHandlerImpl>(data->log, data.get(), time);
    }

    static std::string query(const std::string& sql) { return data->query(sql); }

    // Resolves through both areas of one new object, as the console's route does.
    static bool resolveOnOneObject(web::NotificationHandlerImpl& handler, const std::vector<int>& ids,
                                   da::NotificationState state,
                                   const da::NotificationHandler::ResolveCallback& callback,
                                   audit_log::IAuditContext* audit)
    {
        const da::DataAreas access = data->create();
        return handler.resolveNotifications(*access.area<da::INotificationsData>(),
                                            *access.area<da::IRulesEditingData>(), ids, state, callback, audit);
    }

    static std::unique_ptr<vqtest::ShippedDataAccess> data;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(kStart))};
};

std::unique_ptr<vqtest::ShippedDataAccess> NotificationHandlerTest::data;

TEST_F(NotificationHandlerTest, RepeatedReportsOfOneDiskKeepOneRowWithTheLargestSize)
{
    auto handler = make();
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
    EXPECT_NE(query("SELECT text FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
                    "WHERE n.additional_info = 'C:' AND d.language = 0")
                  .find("There's not enough disk space on drive C: to store data from endpoints."),
              std::string::npos);
}

TEST_F(NotificationHandlerTest, ConditionsKeptOncePerTypeIgnoreReportsForAnotherSubjectWhileActive)
{
    auto handler = make();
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
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications"), "3\n");
}

TEST_F(NotificationHandlerTest, DefaultResolutionTakesTheFirstTypesDefaultAndIsAudited)
{
    auto handler = make();
    handler->onRepunetConnectivityProblem();
    handler->onDbSettingOn("general_log");
    const auto ids = query("SELECT GROUP_CONCAT(id ORDER BY id) FROM notifications");
    const int first = std::stoi(ids);
    const int second = std::stoi(ids.substr(ids.find(',') + 1));
    RecordingAuditContext audit;
    std::vector<std::pair<da::NotificationType, da::NotificationState>> seen;
    EXPECT_TRUE(handler->hasActiveNotifications());
    EXPECT_TRUE(resolveOnOneObject(
        *handler, {second, first}, da::NotificationState::defaultResolve,
        [&](da::NotificationType type, std::int64_t, da::NotificationState state) { seen.emplace_back(type, state); },
        &audit));
    // The setting notification is listed first: its default (resolved) holds for both.
    const std::vector<std::pair<da::NotificationType, da::NotificationState>> expected = {
        {da::NotificationType::dbSettingOn, da::NotificationState::resolved},
        {da::NotificationType::repunetConnectivity, da::NotificationState::resolved}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(query("SELECT state FROM notifications ORDER BY id"), "3\n3\n");
    EXPECT_EQ(query("SELECT object_type, operation, status, HEX(user_uuid) FROM action_history ORDER BY object_id"),
              "15\t115\t0\t6F1C3A520D4E4B8A9C1D2E3F4A5B6C7D\n15\t115\t0\t6F1C3A520D4E4B8A9C1D2E3F4A5B6C7D\n");
    EXPECT_EQ(audit.written, 1);
    EXPECT_FALSE(handler->hasActiveNotifications());
    // Resolved rows no longer absorb reports: the next one is a new notification.
    handler->onRepunetConnectivityProblem();
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications WHERE state = 0"), "1\n");
}

TEST_F(NotificationHandlerTest, AcceptedOrDismissedNotificationsAreNotActiveButStillAbsorbReports)
{
    auto handler = make();
    handler->onFullDisk("C:", 10);
    handler->onEnableExclusionSuggestion(8, 1);
    handler->onDbSettingOn("general_log");
    query("UPDATE notifications SET state = CASE type WHEN 4 THEN 1 WHEN 1 THEN 2 ELSE 4 END");
    auto reloaded = make();
    EXPECT_FALSE(reloaded->hasActiveNotifications());
    reloaded->onFullDisk("C:", 30);
    reloaded->onEnableExclusionSuggestion(8, 6);
    EXPECT_EQ(query("SELECT type, secondary_object_id, state FROM notifications ORDER BY id"),
              "4\t30\t1\n1\t6\t2\n6\t0\t4\n");
}

TEST_F(NotificationHandlerTest, ExpiredMutesAreAutoResolvedWhenTheConsoleAsks)
{
    auto handler = make();
    const auto past = std::chrono::system_clock::now() - std::chrono::hours(2);
    handler->onDetectionsMute(-1, 0, 42, "rule;10:00;11:00", past);
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications WHERE state = 0"), "1\n");
    EXPECT_FALSE(handler->hasActiveNotifications());
    EXPECT_EQ(query("SELECT state FROM notifications"), "6\n");
    // No user: the automatic resolution writes no audit record.
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
    // The mute is no longer active, so the same key starts a new notification.
    handler->onDetectionsMute(-1, 0, 42, "rule;12:00;13:00", past + std::chrono::hours(10));
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications"), "2\n");
}

TEST_F(NotificationHandlerTest, AcceptingAnAutomaticEventFilterEnablesItsRule)
{
    query("DELETE FROM rules; INSERT INTO rules (id, name, xml, enabled) VALUES (77, 'filter', '', 0), (78, 'other', "
          "'', 1)");
    auto handler = make();
    handler->onAutomaticFilterCreated({77, "Filter of noisy.exe"});
    handler->onAutomaticFilterCreated({78, "Filter of chatty.exe"});
    const auto ids = query("SELECT GROUP_CONCAT(id ORDER BY id) FROM notifications");
    RecordingAuditContext audit;
    EXPECT_TRUE(resolveOnOneObject(*handler, {std::stoi(ids)}, da::NotificationState::defaultResolve, {}, &audit));
    EXPECT_TRUE(resolveOnOneObject(*handler, {std::stoi(ids.substr(ids.find(',') + 1))},
                                   da::NotificationState::rejected, {}, &audit));
    EXPECT_EQ(query("SELECT id, enabled FROM rules ORDER BY id"), "77\t1\n78\t0\n");
    EXPECT_EQ(query("SELECT state FROM notifications ORDER BY id"), "1\n2\n");
    query("DELETE FROM rules");
}

TEST_F(NotificationHandlerTest, ResolvingExclusionNotificationsChangesTheExclusions)
{
    query(
        "DELETE FROM exclusions; DELETE FROM exclusions_to_rule;"
        "INSERT INTO exclusions (id, name, xml, enabled, version) VALUES (5, 'auto', '', 1, 3), (40, 'off', '', 0, 3);"
        "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (5, 6)");
    auto handler = make();
    handler->onAutomaticExclusionCreated(5, 6, 0, "Learning Mode");
    handler->onAutomaticExclusionCreated(5, 7, 0, "Learning Mode");
    handler->onAutomaticExclusionCreated(5, 8, 0, "Learning Mode");
    handler->onEnableExclusionSuggestion(40, 2);
    const auto ids = query("SELECT GROUP_CONCAT(id ORDER BY id) FROM notifications");
    std::vector<int> id;
    for (std::size_t at = 0; at < ids.size();
         at = ids.find(',', at) == std::string::npos ? ids.size() : ids.find(',', at) + 1)
        id.push_back(std::stoi(ids.substr(at)));
    ASSERT_EQ(id.size(), 4u);
    RecordingAuditContext audit;
    const auto resolve = [&](int which, da::NotificationState state) {
        EXPECT_TRUE(resolveOnOneObject(*handler, {which}, state, {}, &audit));
    };
    resolve(id[0], da::NotificationState::rejected);        // unbound from family 6
    resolve(id[1], da::NotificationState::defaultResolve);  // accepted: bound to family 7
    resolve(id[2], da::NotificationState::dontShow);        // nothing changes for family 8
    resolve(id[3], da::NotificationState::resolved);        // the suggested exclusion is enabled

    EXPECT_EQ(query("SELECT exclusion_id, rule_family_id FROM exclusions_to_rule ORDER BY rule_family_id"), "5\t7\n");
    EXPECT_EQ(query("SELECT id, enabled, version > 3 FROM exclusions ORDER BY id"), "5\t1\t1\n40\t1\t1\n");
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::rejected);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 7), da::NotificationState::accepted);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 8), da::NotificationState::dontShow);
    // Each change is recorded for the user, with the notification's resolution after it.
    EXPECT_EQ(query("SELECT object_type, object_id, second_id, operation FROM action_history ORDER BY id"),
              "6\t5\t6\t71\n15\t" + std::to_string(id[0]) + "\t-1\t114\n6\t5\t7\t70\n15\t" + std::to_string(id[1]) +
                  "\t-1\t113\n15\t" + std::to_string(id[2]) + "\t-1\t115\n6\t40\t-1\t4\n15\t" + std::to_string(id[3]) +
                  "\t-1\t115\n");
    query("DELETE FROM exclusions; DELETE FROM exclusions_to_rule");
}

TEST_F(NotificationHandlerTest, FullTableMustRepeatWithinAnHourWhileOtherLackOfSpaceCountsAtOnce)
{
    auto handler = make();
    handler->onFullDatabase(true);
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications WHERE type = 8"), "0\n");
    EXPECT_FALSE(handler->hasActiveNotifications());

    time.advance(utils::Ticks(utils::kTicksPerHour));  // exactly one hour later is not recent
    handler->onFullDatabase(true);
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications WHERE type = 8"), "0\n");

    time.advance(utils::Ticks(utils::kTicksPerHour - 1));
    handler->onFullDatabase(true);
    EXPECT_EQ(query("SELECT type, state FROM notifications"), "8\t0\n");
    EXPECT_TRUE(handler->hasActiveNotifications());

    query("DELETE FROM notifications");
    auto other = make();
    other->onFullDatabase(false);
    EXPECT_EQ(query("SELECT type, state FROM notifications"), "8\t0\n");
    other->onFullDatabase(false);
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications"), "1\n");
}

TEST_F(NotificationHandlerTest, NotificationsOfDeletedExclusionsAreResolved)
{
    query("DELETE FROM exclusions");
    query("INSERT INTO exclusions (id, name, xml, state) VALUES (501, 'kept', '', 0), (502, 'deleted', '', 1)");
    auto handler = make();
    handler->onEnableExclusionSuggestion(501, 3);
    handler->onEnableExclusionSuggestion(502, 3);
    handler->onAutomaticExclusionCreated(503, 9, 0, "Flood Prevention");
    handler->onAutomaticExclusionCreated(501, 9, 0, "Flood Prevention");
    EXPECT_TRUE(handler->resolveObsoleteNotifications());
    EXPECT_EQ(query("SELECT object_id, secondary_object_id, state FROM notifications ORDER BY id"),
              "501\t3\t0\n502\t3\t6\n503\t9\t6\n501\t9\t0\n");
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(503, 9), da::NotificationState::unknown);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(501, 9), da::NotificationState::active);
    query("DELETE FROM exclusions");
}

}  // namespace

namespace
{

TEST_F(NotificationHandlerTest, LostDescriptionsAreRebuiltInEveryLanguageOncePerText)
{
    auto handler = make();
    handler->onRepunetConnectivityProblem();
    handler->onFullDisk("C:", 10);
    handler->onFullDisk("D:", 10);
    // The reputation notice lost its translations; the C: disk lost its whole description; a second row
    // of the reputation notice's text points to nothing yet.
    query("DELETE d FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
          "WHERE n.type = 2 AND d.language <> 0");
    query("DELETE d FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
          "WHERE n.additional_info = 'C:'");
    query("INSERT INTO notifications (type, state, description_id, created, updated) "
          "VALUES (2, 3, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
    const std::string before = query("SELECT description_id FROM notifications WHERE additional_info = 'D:'");

    auto access = data->create();
    access.area<da::INotificationsData>()->updateNotificationsDescriptions();
    // Every notification has its four rows again.
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications n WHERE (SELECT COUNT(*) FROM notification_descriptions d "
                    "WHERE d.id = n.description_id) <> 4"),
              "0\n");
    // Both reputation rows share one description; the untouched disk kept its own.
    EXPECT_EQ(query("SELECT COUNT(DISTINCT description_id) FROM notifications WHERE type = 2"), "1\n");
    EXPECT_EQ(query("SELECT description_id FROM notifications WHERE additional_info = 'D:'"), before);
    EXPECT_NE(query("SELECT text FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
                    "WHERE n.additional_info = 'C:' AND d.language = 0")
                  .find("drive C:"),
              std::string::npos);

    // Nothing is missing any more.
    const std::string rows = query("SELECT COUNT(*) FROM notification_descriptions");
    access.area<da::INotificationsData>()->updateNotificationsDescriptions();
    EXPECT_EQ(query("SELECT COUNT(*) FROM notification_descriptions"), rows);
}

}  // namespace

namespace
{

TEST_F(NotificationHandlerTest, DescriptionsNameTheRuleTheExclusionOrTheDetection)
{
    query("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM alarms;"
          "INSERT INTO rules (id, family_id, name, xml, status) VALUES (40, 4, 'Old name', '', 3), "
          "(41, 4, 'Noisy rule', '', 0);"
          "INSERT INTO exclusions (id, name, xml) VALUES (8, 'Build servers', '');"
          "INSERT INTO alarms (id, rule_id, created) VALUES (90, 41, UTC_TIMESTAMP())");
    auto handler = make();
    handler->onAutomaticExclusionCreated(8, 4, 90, "Learning Mode");
    handler->onAutomaticExclusionCreated(8, 5, 90, "Learning Mode");
    handler->onEnableExclusionSuggestion(8, 3);
    handler->onDetectionsMute(7, 90, 1, "pc;2026-12-19 08:00;2026-12-19 09:00",
                              std::chrono::system_clock::now() + std::chrono::hours(1));
    // The same cached statement names a second mute's detection too.
    handler->onDetectionsMute(6, 90, 2, "pc2;2026-12-19 08:00;2026-12-19 09:00",
                              std::chrono::system_clock::now() + std::chrono::hours(1));
    const auto english = [](const char* where) {
        return query(std::string("SELECT d.text FROM notification_descriptions d JOIN notifications n ON "
                                 "n.description_id = d.id AND d.language = 0 WHERE ") +
                     where);
    };
    // The newest version of the rule family; a family that is gone is unknown. The database client writes
    // line breaks as "\n".
    EXPECT_NE(english("n.type = 0 AND n.secondary_object_id = 4").find(R"(following rule:\n\nNoisy rule.)"),
              std::string::npos);
    EXPECT_NE(english("n.type = 0 AND n.secondary_object_id = 5").find(R"(following rule:\n\nUnknown.)"),
              std::string::npos);
    EXPECT_NE(english("n.type = 1").find(R"(\n\nBuild servers\n\n)"), std::string::npos);
    EXPECT_NE(english("n.type = 9 AND n.object_id = 7").find("\"Noisy rule\""), std::string::npos)
        << english("n.type = 9");
    EXPECT_NE(english("n.type = 9 AND n.object_id = 6").find("\"Noisy rule\""), std::string::npos)
        << english("n.type = 9");
}

}  // namespace
