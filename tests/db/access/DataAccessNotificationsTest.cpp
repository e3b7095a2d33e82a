// The notifications area on the shipped schema: what its statements and procedures store, which rows they read
// back and change, the descriptions they write in every language, and the audit records of the resolutions and
// the exclusion changes they make.
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/PreparedStatement.h"
#include "db/access/AuditActor.h"
#include "db/access/INotificationsData.h"
#include "db/access/NotificationRecords.h"
#include "tests/db/access/DataAccessFixture.h"

namespace data_access_notifications_test
{

using da::NotificationState;
using da::NotificationType;

// Checks how notifications are stored, changed, resolved and described by calling the
// notifications area and then reading the tables with plain SQL. The fixture empties the tables
// involved before each test, and its helpers add notifications, fetch their ids and pick their
// English text. Tests often force a state with an UPDATE first, because new notifications start as
// active, and then check which rows a call touched. Expected results are the client's text output,
// with tabs between columns and a line break after each row. The audit tests also pass an actor
// whose callback counts how often it is told that records were written.
class NotificationsData : public datest::DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // The tests compare complete tables and counts, so rows left by another test would break
        // them. Rules, exclusions and alarms are cleared too, because descriptions take names from
        // them and some tests need an object to be absent.
        query("DELETE FROM notifications; DELETE FROM notification_descriptions; DELETE FROM exclusions;"
              "DELETE FROM exclusions_to_rule; DELETE FROM rules; DELETE FROM alarms");
    }

    // Each call goes through make() again. A test that wants several calls on the same object
    // keeps the returned pointer.
    std::shared_ptr<da::INotificationsData> area() { return make().area<da::INotificationsData>(); }

    // The description is composed while the notification is stored, so a rule, exclusion or alarm
    // that it should name has to be inserted before this is called.
    void add(NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
             std::int64_t tertiaryObjectId = 0, const std::string& info = {},
             const std::optional<utils::TimePoint>& expiration = std::nullopt)
    {
        area()->newNotification(type, objectId, secondaryObjectId, tertiaryObjectId, info, expiration);
    }

    // The ids of the stored notifications, in the order they were stored.
    static std::vector<int> ids()
    {
        // Ids keep counting up after a DELETE, so tests cannot assume they start at 1. Sorted by
        // id, the element at position k belongs to the k-th add() since the table was emptied.
        const std::string text = query("SELECT id FROM notifications ORDER BY id");
        std::vector<int> out;
        // Each step moves just past the next line break. For "12\n15\n" it reads 12 at 0, 15 at 3,
        // and stops at 6, the length. This relies on every row ending in a line break: without the
        // last one, find() would return npos, and adding 1 would start again at 0. Empty text
        // gives no ids.
        for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
            out.push_back(std::stoi(text.substr(at)));
        return out;
    }

    // The English description of the notifications the condition picks.
    static std::string english(const std::string& where)
    {
        // The condition is pasted in as it is and may use the aliases n and d. If it picks several
        // notifications, their texts come back one after the other.
        return query("SELECT d.text FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
                     "AND d.language = 0 WHERE " +
                     where);
    }

    static utils::TimePoint at(std::chrono::system_clock::time_point point)
    {
        // Only the resolution changes; the clock and its epoch stay the same.
        return utils::TimePoint(std::chrono::time_point_cast<utils::Ticks>(point));
    }

    // The audit checks expect HEX(user_uuid) to be these digits in upper case without dashes, so
    // the bytes must be stored in the order in which they are written here.
    const boost::uuids::uuid user = boost::uuids::string_generator()("6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d");
};

TEST_F(NotificationsData, ANewNotificationIsStoredActiveWithItsDescriptionInEveryLanguage)
{
    // No expiration is passed, so the column must be NULL and not some zero date.
    add(NotificationType::fullDisk, 0, 10, 0, "C:");
    const auto end = std::chrono::system_clock::time_point(std::chrono::seconds(4'102'444'800));  // 2100-01-01
    add(NotificationType::detectionsMute, 12, 100, 555, "pc-1;10:00;11:00", at(end));
    // Type 4 is the full disk, type 9 the mute, and state 0 means active.
    EXPECT_EQ(query("SELECT type, object_id, secondary_object_id, tertiary_object_id, additional_info, state, "
                    "expiration FROM notifications ORDER BY id"),
              "4\t0\t10\t0\tC:\t0\tNULL\n9\t12\t100\t555\tpc-1;10:00;11:00\t0\t2100-01-01 00:00:00\n");
    // English and the three translated languages.
    EXPECT_EQ(query("SELECT COUNT(*) FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
                    "WHERE n.additional_info = 'C:'"),
              "4\n");
    // The drive comes from the additional info, which fills the placeholder of the text.
    EXPECT_NE(english("n.additional_info = 'C:'")
                  .find("There's not enough disk space on drive C: to store data from endpoints."),
              std::string::npos);
    // A description id of 0 would mean that none was attached. Alarm 100 does not exist in the
    // emptied table, yet the mute must still get a description.
    EXPECT_NE(query("SELECT description_id FROM notifications WHERE type = 9"), "0\n");
}

TEST_F(NotificationsData, AdditionalInfoIsCutToUtf16UnitsWithoutSplittingAPair)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* storedLength;  // code points as the database counts them
    };
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    // The limit is 256 UTF-16 units. In the second case the emoji would occupy units 256 and 257,
    // so the cut moves back to 255 units. In the third it occupies 255 and 256 and is kept, giving
    // 254 letters plus one code point, again 255. The lengths agree although the cuts differ.
    const Case cases[] = {
        {"300 units", std::string(300, 'a'), "256\n"},
        {"pair across the limit", std::string(255, 'b') + face + std::string(40, 'b'), "255\n"},
        {"pair before the limit", std::string(254, 'c') + face + std::string(40, 'c'), "255\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        add(NotificationType::dbSettingOn, 0, 0, 0, c.text);
        // Rows from earlier cases stay in the table, so the highest id picks the one just added.
        EXPECT_EQ(query("SELECT CHAR_LENGTH(additional_info) FROM notifications ORDER BY id DESC LIMIT 1"),
                  c.storedLength);
    }
}

// The fragments extend the statement; the rows it changes are the active ones of the type, and for disks,
// settings and suggestions also those the console accepted, rejected or hid.
TEST_F(NotificationsData, AnUpdateChangesTheTypesRowsTheFragmentsPickThatAreStillCounted)
{
    // Most rows share the same location, so type and state decide between them. The D: row checks
    // the location condition, and the setting row checks that another type stays untouched.
    add(NotificationType::fullDisk, 0, 10, 0, "C:");
    add(NotificationType::fullDisk, 0, 10, 0, "D:");
    add(NotificationType::fullDisk, 0, 10, 0, "C:");
    add(NotificationType::fullDisk, 0, 10, 0, "C:");
    add(NotificationType::dbSettingOn, 0, 10, 0, "C:");
    add(NotificationType::tooLargeEstimatedDbSize, 0, 10, 0, "C:");
    add(NotificationType::tooLargeEstimatedDbSize, 0, 10, 0, "C:");
    const std::vector<int> id = ids();
    // Row 2 becomes accepted, row 3 resolved and row 6 rejected; the rest stay active.
    query("UPDATE notifications SET state = 1 WHERE id = " + std::to_string(id[2]) +
          "; UPDATE notifications SET state = 3 WHERE id = " + std::to_string(id[3]) +
          "; UPDATE notifications SET state = 2 WHERE id = " + std::to_string(id[6]));
    // Binds the placeholders of both fragments. The starting index is handed in rather than
    // assumed to be 1, and the SET fragment comes before the condition in the statement, so the
    // size takes the first position and the location the next.
    const auto setSize = [](std::int64_t size, const char* location) {
        return [size, location](dbc::PreparedStatement* statement, int index) {
            statement->setInt64(static_cast<std::uint32_t>(index), size);
            statement->setString(static_cast<std::uint32_t>(index + 1), location);
        };
    };
    area()->updateNotification(NotificationType::fullDisk, ", secondary_object_id = ?", "AND additional_info = ?",
                               setSize(30, "C:"));
    area()->updateNotification(NotificationType::tooLargeEstimatedDbSize, ", secondary_object_id = ?",
                               "AND additional_info = ?", setSize(40, "C:"));
    // The active and the accepted C: disk rows change to 30, while the resolved one keeps 10. For
    // the estimated size only the active row changes to 40; its rejected row keeps 10, since that
    // type is not among those where answered rows count.
    EXPECT_EQ(query("SELECT type, additional_info, secondary_object_id, state FROM notifications ORDER BY id"),
              "4\tC:\t30\t0\n4\tD:\t10\t0\n4\tC:\t30\t1\n4\tC:\t10\t3\n6\tC:\t10\t0\n5\tC:\t40\t0\n5\tC:\t10\t2\n");
}

TEST_F(NotificationsData, AFullDatabaseIsRaisedOnlyWhenConfirmedAndKeptOnce)
{
    // An unconfirmed report on an empty table must not create anything.
    area()->insertUpdateFullDbNotification(false);
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications"), "0\n");
    area()->insertUpdateFullDbNotification(true);
    EXPECT_EQ(query("SELECT type, state FROM notifications"), "8\t0\n");
    area()->insertUpdateFullDbNotification(true);
    // Neither a repeated confirmation nor a later unconfirmed report adds a second row or removes
    // the first.
    area()->insertUpdateFullDbNotification(false);
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications"), "1\n");
    // Once resolved, the next confirmed report is a new notification.
    query("UPDATE notifications SET state = 3");
    area()->insertUpdateFullDbNotification(true);
    // The resolved row keeps its state 3 and is not reopened; the new report gets its own active
    // row.
    EXPECT_EQ(query("SELECT state FROM notifications ORDER BY id"), "3\n0\n");
}

TEST_F(NotificationsData, CurrentNotificationsAreTheActiveAcceptedRejectedAndHiddenOnes)
{
    add(NotificationType::enableExclusionSuggestion, 31, 4);
    add(NotificationType::fullDisk, 0, 20, 0, "C:");
    add(NotificationType::repunetConnectivity, 0, 0);
    add(NotificationType::purgeFailed, 3, 0);
    add(NotificationType::dbSettingOn, 0, 0, 0, "general_log");
    add(NotificationType::deprecatedDbVersion, 0, 0, 0, "MariaDB 10.3");
    const std::vector<int> id = ids();
    // The numbers after WHEN are types, those after THEN states. The failed purge becomes resolved
    // (3) and the deprecated version resolved by the server (6), so these two must be missing from
    // the list.
    query("UPDATE notifications SET state = CASE type WHEN 4 THEN 1 WHEN 2 THEN 2 WHEN 3 THEN 3 WHEN 6 THEN 4 "
          "WHEN 13 THEN 6 ELSE 0 END");
    const std::vector<da::NotificationInfo> current = area()->getCurrentNotifications();
    // The loop below indexes arrays of four elements by this size, so a different count has to end
    // the test here.
    ASSERT_EQ(current.size(), 4u);
    const NotificationType types[] = {NotificationType::enableExclusionSuggestion, NotificationType::fullDisk,
                                      NotificationType::repunetConnectivity, NotificationType::dbSettingOn};
    const NotificationState states[] = {NotificationState::active, NotificationState::accepted,
                                        NotificationState::rejected, NotificationState::dontShow};
    // Positions 3 and 5 are skipped, as they belong to the two resolved notifications. The list is
    // expected in id order.
    const int expectedIds[] = {id[0], id[1], id[2], id[4]};
    for (std::size_t i = 0; i < current.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(current[i].id, expectedIds[i]);
        EXPECT_EQ(current[i].type, types[i]);
        EXPECT_EQ(current[i].state, states[i]);
    }
    EXPECT_EQ(current[0].objectId, 31);
    EXPECT_EQ(current[0].secondaryObjectId, 4);
    EXPECT_EQ(current[1].additionalInfo, "C:");
    EXPECT_EQ(current[3].additionalInfo, "general_log");
}

TEST_F(NotificationsData, AResolutionStoresTheStateWithOneAuditRecordPerNotificationForAnActor)
{
    struct Case
    {
        NotificationState state;
        const char* operation;
    };
    // Hiding a notification is recorded with the same operation as resolving it, although the
    // stored states differ.
    const Case cases[] = {
        {NotificationState::accepted, "113"},
        {NotificationState::rejected, "114"},
        {NotificationState::resolved, "115"},
        {NotificationState::dontShow, "115"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.state));
        // Each case starts with empty tables, so the records and states seen belong to this case
        // alone.
        query("DELETE FROM notifications; DELETE FROM action_history");
        add(NotificationType::repunetConnectivity, 0, 0);
        add(NotificationType::dbSettingOn, 0, 0, 0, "general_log");
        // This one is left out of the resolve call and must keep state 0 without getting a record.
        add(NotificationType::purgeFailed, 3, 0);
        const std::vector<int> id = ids();
        int written = 0;
        // The callback holds a reference to the counter, so the counter is declared first and
        // outlives the actor.
        const da::AuditActor actor{user, [&written] { ++written; }};
        // The ids are given in reverse order, to show that the outcome does not depend on sorted
        // input.
        EXPECT_TRUE(area()->resolveNotifications({id[1], id[0]}, c.state, &actor));
        EXPECT_EQ(query("SELECT state FROM notifications ORDER BY id"),
                  std::to_string(static_cast<int>(c.state)) + "\n" + std::to_string(static_cast<int>(c.state)) +
                      "\n0\n");
        const std::string record = std::string("15\t") + c.operation + "\t0\t6F1C3A520D4E4B8A9C1D2E3F4A5B6C7D\n";
        EXPECT_EQ(query("SELECT object_type, operation, status, HEX(user_uuid) FROM action_history ORDER BY object_id"),
                  record + record);
        EXPECT_EQ(query("SELECT GROUP_CONCAT(object_id ORDER BY object_id) FROM action_history"),
                  std::to_string(id[0]) + "," + std::to_string(id[1]) + "\n");
        // Two records are written but the callback runs once: it is called per resolution, not per
        // record.
        EXPECT_EQ(written, 1);
    }

    // The server's own resolution writes no record; an empty list changes nothing.
    query("DELETE FROM action_history");
    // The last case of the loop left its three rows behind, and the third is still active. Its
    // change to state 6 shows that a null actor skips the record but not the change.
    EXPECT_TRUE(area()->resolveNotifications({ids()[2]}, NotificationState::autoResolved, nullptr));
    EXPECT_TRUE(area()->resolveNotifications({}, NotificationState::resolved, nullptr));
    EXPECT_EQ(query("SELECT state FROM notifications ORDER BY id DESC LIMIT 1"), "6\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
}

TEST_F(NotificationsData, ExpiredActiveNotificationsAreListed)
{
    const auto now = std::chrono::system_clock::now();
    // Of the four rows this one alone is active and past its time. The next expires in two hours,
    // the third is past its time but gets resolved below, and the last has no expiration at all.
    add(NotificationType::detectionsMute, -1, 0, 42, "rule;10:00;11:00", at(now - std::chrono::hours(2)));
    add(NotificationType::detectionsMute, -1, 0, 43, "rule;10:00;11:00", at(now + std::chrono::hours(2)));
    add(NotificationType::detectionsMute, -1, 0, 44, "rule;10:00;11:00", at(now - std::chrono::hours(3)));
    add(NotificationType::repunetConnectivity, 0, 0);
    const std::vector<int> id = ids();
    query("UPDATE notifications SET state = 3 WHERE id = " + std::to_string(id[2]));
    EXPECT_EQ(area()->getExpiredActiveNotificationIds(), std::vector<int>{id[0]});
}

TEST_F(NotificationsData, NotificationsOfExclusionsThatAreGoneOrDeletedAreResolved)
{
    // State 1 marks an exclusion as deleted although its row still exists; 503 is never inserted,
    // which covers an exclusion that is gone completely.
    query("INSERT INTO exclusions (id, name, xml, state) VALUES (501, 'kept', '', 0), (502, 'deleted', '', 1)");
    add(NotificationType::enableExclusionSuggestion, 501, 3);
    add(NotificationType::enableExclusionSuggestion, 502, 3);
    add(NotificationType::automaticExclusion, 503, 9, 0, "Flood Prevention");
    add(NotificationType::automaticExclusion, 501, 9, 0, "Flood Prevention");
    // Its object id equals that of the deleted exclusion, but a failed purge does not refer to
    // exclusions. It must stay active, so the match has to look at the type as well.
    add(NotificationType::purgeFailed, 502, 0);
    EXPECT_TRUE(area()->resolveNotificationsForDeletedExclusions());
    // The two affected rows get state 6, resolved by the server, and not 3, resolved by a user.
    EXPECT_EQ(query("SELECT type, object_id, secondary_object_id, state FROM notifications ORDER BY id"),
              "1\t501\t3\t0\n1\t502\t3\t6\n0\t503\t9\t6\n0\t501\t9\t0\n3\t502\t0\t0\n");
}

TEST_F(NotificationsData, ResolvingChangesTheExclusionsWithTheirAuditRecords)
{
    // All three start at version 3, so any change of version can be seen. Exclusion 41 is not
    // touched by the calls and serves as the control.
    query(
        "INSERT INTO exclusions (id, name, xml, enabled, version) VALUES (5, 'auto', '', 1, 3), (40, 'off', '', 0, 3),"
        " (41, 'other', '', 0, 3);"
        "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (5, 6)");
    int written = 0;
    const da::AuditActor actor{user, [&written] { ++written; }};
    // The three calls remove the link to family 6, add one to family 7 and enable exclusion 40.
    // Each runs the callback once, hence the 3 below.
    EXPECT_TRUE(area()->deleteExclusionFromRule(5, 6, &actor));
    EXPECT_TRUE(area()->updateExclusionsIdsForRules({5}, {7}, &actor));
    EXPECT_TRUE(area()->markExclusionsWithEnabled({40}, true, &actor));
    EXPECT_EQ(written, 3);
    EXPECT_EQ(query("SELECT exclusion_id, rule_family_id FROM exclusions_to_rule ORDER BY rule_family_id"), "5\t7\n");
    // Changed exclusions get a new version, so that agents fetch them.
    EXPECT_EQ(query("SELECT id, enabled, version > 3 FROM exclusions ORDER BY id"), "5\t1\t1\n40\t1\t1\n41\t0\t0\n");
    // Sorted by id, the records follow the order of the calls: 71 for the removed link, 70 for the
    // added one and 4 for enabling. second_id holds the rule family, or -1 when no second object
    // is involved.
    EXPECT_EQ(query("SELECT object_type, object_id, second_id, operation, HEX(user_uuid) FROM action_history ORDER BY "
                    "id"),
              "6\t5\t6\t71\t6F1C3A520D4E4B8A9C1D2E3F4A5B6C7D\n6\t5\t7\t70\t6F1C3A520D4E4B8A9C1D2E3F4A5B6C7D\n"
              "6\t40\t-1\t4\t6F1C3A520D4E4B8A9C1D2E3F4A5B6C7D\n");

    // Without an actor nothing is recorded; empty lists change nothing.
    query("DELETE FROM action_history");
    EXPECT_TRUE(area()->markExclusionsWithEnabled({40}, false, nullptr));
    EXPECT_TRUE(area()->markExclusionsWithEnabled({}, true, nullptr));
    EXPECT_TRUE(area()->updateExclusionsIdsForRules({}, {8}, nullptr));
    // Links are made between exclusions and rules, so one empty list is enough to leave nothing to
    // add; the single link from before must remain.
    EXPECT_TRUE(area()->updateExclusionsIdsForRules({41}, {}, nullptr));
    EXPECT_EQ(query("SELECT id, enabled FROM exclusions ORDER BY id"), "5\t1\n40\t0\n41\t0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions_to_rule"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
}

TEST_F(NotificationsData, LostDescriptionsAreRebuiltInEveryLanguageOncePerText)
{
    add(NotificationType::repunetConnectivity, 0, 0);
    add(NotificationType::fullDisk, 0, 10, 0, "C:");
    add(NotificationType::fullDisk, 0, 10, 0, "D:");
    // The reputation notice lost its translations; the C: disk lost its whole description; a second row
    // of the reputation notice's text points to nothing yet.
    query("DELETE d FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
          "WHERE n.type = 2 AND d.language <> 0");
    query("DELETE d FROM notification_descriptions d JOIN notifications n ON n.description_id = d.id "
          "WHERE n.additional_info = 'C:'");
    // The row is inserted directly because newNotification would attach a description at once. It
    // is in state 3, so the rebuild must also cover notifications that are already resolved.
    query("INSERT INTO notifications (type, state, description_id, created, updated) "
          "VALUES (2, 3, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
    // D: still has all its rows. Remembering its id lets the test tell an untouched description
    // from one that was replaced by an equal text.
    const std::string before = query("SELECT description_id FROM notifications WHERE additional_info = 'D:'");

    const auto notifications = area();
    notifications->updateNotificationsDescriptions();
    // Every notification has its four rows again.
    EXPECT_EQ(query("SELECT COUNT(*) FROM notifications n WHERE (SELECT COUNT(*) FROM notification_descriptions d "
                    "WHERE d.id = n.description_id) <> 4"),
              "0\n");
    // Both reputation rows share one description; the untouched disk kept its own.
    EXPECT_EQ(query("SELECT COUNT(DISTINCT description_id) FROM notifications WHERE type = 2"), "1\n");
    EXPECT_EQ(query("SELECT description_id FROM notifications WHERE additional_info = 'D:'"), before);
    EXPECT_NE(english("n.additional_info = 'C:'").find("drive C:"), std::string::npos);

    // Nothing is missing any more.
    const std::string rows = query("SELECT COUNT(*) FROM notification_descriptions");
    // A second run must find nothing to do. If it wrote new descriptions instead of recognising
    // the existing ones, the row count would grow.
    notifications->updateNotificationsDescriptions();
    EXPECT_EQ(query("SELECT COUNT(*) FROM notification_descriptions"), rows);
}

TEST_F(NotificationsData, DescriptionsNameTheRuleTheExclusionOrTheDetection)
{
    // Family 4 has two rules, of which 41 is the later one. Alarm 90 belongs to rule 41, so the
    // mute text can reach the rule's name through the alarm.
    query("INSERT INTO rules (id, family_id, name, xml, status) VALUES (40, 4, 'Old name', '', 3), "
          "(41, 4, 'Noisy rule', '', 0);"
          "INSERT INTO exclusions (id, name, xml) VALUES (8, 'Build servers', '');"
          "INSERT INTO alarms (id, rule_id, created) VALUES (90, 41, UTC_TIMESTAMP())");
    const auto end = at(std::chrono::system_clock::now() + std::chrono::hours(1));
    // The object id is the exclusion and the secondary id the rule family. The next line differs
    // only in naming family 5, which has no rule.
    add(NotificationType::automaticExclusion, 8, 4, 90, "Learning Mode");
    add(NotificationType::automaticExclusion, 8, 5, 90, "Learning Mode");
    add(NotificationType::enableExclusionSuggestion, 8, 3);
    // For a mute the secondary id is the detection, here alarm 90.
    add(NotificationType::detectionsMute, 7, 90, 1, "pc;2026-12-19 08:00;2026-12-19 09:00", end);
    // The same cached statement names a second mute's detection too.
    const auto notifications = area();
    const std::int32_t second = notifications->getNotificationDescriptionId(NotificationType::detectionsMute, 6, 90,
                                                                            "pc2;2026-12-19 08:00;2026-12-19 09:00");
    // Asking again with the same arguments must return the same id. The four rows counted below
    // confirm that the set was not stored twice under it.
    const std::int32_t again = notifications->getNotificationDescriptionId(NotificationType::detectionsMute, 6, 90,
                                                                           "pc2;2026-12-19 08:00;2026-12-19 09:00");
    EXPECT_EQ(again, second);
    EXPECT_EQ(query("SELECT COUNT(*) FROM notification_descriptions WHERE id = " + std::to_string(second)), "4\n");
    // This description belongs to no notification, so english(), which joins through
    // notifications, cannot find it; it is read by its id.
    const std::string secondText =
        query("SELECT text FROM notification_descriptions WHERE language = 0 AND id = " + std::to_string(second));

    // The newest version of the rule family; a family that is gone is unknown. The database client writes
    // line breaks as "\n".
    EXPECT_NE(english("n.type = 0 AND n.secondary_object_id = 4").find(R"(following rule:\n\nNoisy rule.)"),
              std::string::npos);
    EXPECT_NE(english("n.type = 0 AND n.secondary_object_id = 5").find(R"(following rule:\n\nUnknown.)"),
              std::string::npos);
    EXPECT_NE(english("n.type = 1").find(R"(\n\nBuild servers\n\n)"), std::string::npos);
    // The message prints the texts of all mutes, so a failure shows what was written in place of
    // the name.
    EXPECT_NE(english("n.type = 9 AND n.object_id = 7").find("\"Noisy rule\""), std::string::npos)
        << english("n.type = 9");
    EXPECT_NE(secondText.find("\"Noisy rule\""), std::string::npos) << secondText;
}

}  // namespace data_access_notifications_test
