#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/DateTimeText.h"
#include "common/utils/UuidText.h"
#include "db/access/IWebhooksData.h"
#include "db/access/ObjectUuid.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class WebhooksData : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM webhooks; DELETE FROM alarms; DELETE FROM incidents;");
    }

    // A receiver row as the console's add route leaves it: not yet started at any event.
    static void addReceiver(const std::string& host, int port, const std::string& extra = "")
    {
        query("INSERT INTO webhooks (address, port, status_address, status_port" +
              std::string(extra.empty() ? "" : ", ") + columnsOf(extra) + ") VALUES ('" + host + "', " +
              std::to_string(port) + ", 'intro/hello', 9000" + std::string(extra.empty() ? "" : ", ") +
              valuesOf(extra) + ")");
    }
    // "column=value;column=value" pairs for addReceiver.
    static std::string columnsOf(const std::string& extra) { return split(extra, true); }
    static std::string valuesOf(const std::string& extra) { return split(extra, false); }
    static std::string split(const std::string& extra, bool names)
    {
        std::string out;
        std::size_t at = 0;
        while (at < extra.size())
        {
            std::size_t end = extra.find(';', at);
            if (end == std::string::npos)
                end = extra.size();
            const std::string pair = extra.substr(at, end - at);
            const std::size_t eq = pair.find('=');
            if (!out.empty())
                out += ", ";
            out += names ? pair.substr(0, eq) : pair.substr(eq + 1);
            at = end + 1;
        }
        return out;
    }

    static std::string utcAgo(int seconds)
    {
        return "UTC_TIMESTAMP() - INTERVAL " + std::to_string(seconds) + " SECOND";
    }
};

// Expected texts computed with Python's uuid module from the byte layout.
TEST(ObjectUuidFromId, BytesOfTheIdAndTheTypeInTheirPlaces)
{
    struct Case
    {
        std::int64_t id;
        std::int32_t type;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{{5, 13, "05000000-0000-4000-8000-0d0000000000"},
                                           {17, 13, "11000000-0000-4000-8000-0d0000000000"},
                                           {-2, 13, "feffffff-ffff-40ff-80ff-0d0000000000"},
                                           {0x0102030405060708, 1, "08070605-0403-4002-8001-010000000000"},
                                           {7, 0x163, "07000000-0000-4000-8000-630000000000"}})
        EXPECT_EQ(utils::toUuidString(da::objectUuidFromId(c.id, c.type)), c.expected) << c.id;
}

TEST_F(WebhooksData, ReceiversAreRegisteredReadAndEnabledAgainByAddress)
{
    auto data = make();
    data.area<da::IWebhooksData>()->insertWebhookReceivers(
        {{"receiver/in/alerts", 8443, "receiver/status", 8444}, {"other", 443, "other", 443}});
    query("UPDATE webhooks SET webhook_id = 'hook-7', events_per_message = 5 WHERE port = 8443");

    auto found = data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver("receiver/in/alerts:8443");
    ASSERT_TRUE(found);
    da::WebhooksReceiverDbRecord receiver = *found;
    EXPECT_EQ(receiver.address, "receiver/in/alerts:8443");
    EXPECT_EQ(receiver.secondAddress, "receiver/status:8444");
    EXPECT_EQ(receiver.webhookId, "hook-7");
    EXPECT_EQ(receiver.eventsPerMessage, 5u);
    EXPECT_EQ(receiver.failsCounter, 0u);
    EXPECT_FALSE(receiver.unavailableSince);
    EXPECT_TRUE(data.area<da::IWebhooksData>()->isWebhooksReceiverEnabled("receiver/in/alerts:8443"));

    struct Case
    {
        const char* address;
        bool found;
    };
    for (const Case& c : std::vector<Case>{{"receiver/in/alerts:8443", true},
                                           {"receiver/IN/alerts:8443", false},   // paths are case-sensitive
                                           {"receiver/in/alerts:08443", false},  // the port as written
                                           {"receiver/in/alerts", false},        // no port at all
                                           {"receiver/in/alerts:8443:1", true},  // pieces after the port ignored
                                           {"other:443", true}})
    {
        EXPECT_EQ(data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver(c.address).has_value(), c.found)
            << c.address;
        EXPECT_EQ(data.area<da::IWebhooksData>()->isWebhooksReceiverEnabled(c.address), c.found) << c.address;
    }

    // A receiver without a hook id or a message size sends no header and one event per request.
    found = data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver("other:443");
    ASSERT_TRUE(found);
    receiver = *found;
    EXPECT_EQ(receiver.webhookId, "");
    EXPECT_EQ(receiver.eventsPerMessage, 1u);

    // Switched off by the console: no longer found; registering it again enables it.
    data.area<da::IWebhooksData>()->setWebhookEnabled(receiver.id, false);
    EXPECT_FALSE(data.area<da::IWebhooksData>()->isWebhooksReceiverEnabled("other:443"));
    EXPECT_FALSE(data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver("other:443"));
    data.area<da::IWebhooksData>()->insertWebhookReceivers({{"other", 443, "other-status", 444}});
    found = data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver("other:443");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->secondAddress, "other-status:444");

    const std::vector<da::WebhooksReceiverDbRecord> all = data.area<da::IWebhooksData>()->getAllWebhookReceivers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].address, "receiver/in/alerts:8443");
    EXPECT_TRUE(all[0].enabled);
    EXPECT_EQ(query("SELECT COUNT(*) FROM webhooks"), "2\n");
}

TEST_F(WebhooksData, ReceiversAreRegisteredOnlyInMySqlDatabases)
{
    catalogue.kind = dbc::EDbmsType_MicrosoftSQL;
    auto data = make();
    data.area<da::IWebhooksData>()->insertWebhookReceivers({{"receiver", 443, "receiver", 443}});
    EXPECT_EQ(query("SELECT COUNT(*) FROM webhooks"), "0\n");
}

TEST_F(WebhooksData, ExpiredReceiversAreDisabledAndEnablingAgainStartsAFreshStreak)
{
    addReceiver("old", 1, "fails_counter=9;unavailable_since=" + utcAgo(86400 * 10));
    addReceiver("recent", 2, "fails_counter=1;unavailable_since=" + utcAgo(60));
    addReceiver("fine", 3);
    auto data = make();
    const auto cutoff = *utils::parseSqlDateTime(query("SELECT " + utcAgo(86400)).substr(0, 19));
    data.area<da::IWebhooksData>()->disableExpiredReceivers(cutoff);
    EXPECT_EQ(query("SELECT address, enabled FROM webhooks ORDER BY id"), "old\t0\nrecent\t1\nfine\t1\n");

    // Enabled again by the console, the old failure streak would disable it at the very next run.
    const std::int32_t id = std::stoi(query("SELECT id FROM webhooks WHERE address = 'old'"));
    data.area<da::IWebhooksData>()->setWebhookEnabled(id, true);
    EXPECT_EQ(query("SELECT enabled, fails_counter, unavailable_since IS NULL FROM webhooks WHERE id = " +
                    std::to_string(id)),
              "1\t0\t1\n");
    data.area<da::IWebhooksData>()->disableExpiredReceivers(cutoff);
    EXPECT_EQ(query("SELECT enabled FROM webhooks WHERE address = 'old'"), "1\n");
    // Switching on a receiver that is on keeps its streak.
    const std::int32_t recent = std::stoi(query("SELECT id FROM webhooks WHERE address = 'recent'"));
    data.area<da::IWebhooksData>()->setWebhookEnabled(recent, true);
    EXPECT_EQ(query("SELECT fails_counter, unavailable_since IS NULL FROM webhooks WHERE address = 'recent'"),
              "1\t0\n");
}

TEST_F(WebhooksData, NewReceiversStartAtTheNewestEventsAndFailuresAreForgiven)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IWebhooksData>()->initNewWebhooksReceivers(), 0u) << "no receivers, nothing changed";

    query("INSERT INTO incidents (id, created, last_update) VALUES (7, UTC_TIMESTAMP(), UTC_TIMESTAMP()), "
          "(12, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
    query("INSERT INTO alarms (id, created) VALUES (30, UTC_TIMESTAMP())");
    query("INSERT INTO action_history (id, object_id, object_type, operation, status, time) VALUES "
          "(500, 1, 13, 2, 0, UTC_TIMESTAMP())");
    addReceiver("new", 1);
    addReceiver("started", 2,
                "last_incident_id=1;last_alarm_id=2;last_alarm_change_id=3;last_incident_change_id=4;fails_counter=5");
    addReceiver("off", 3, "fails_counter=6;enabled=0");

    EXPECT_EQ(data.area<da::IWebhooksData>()->initNewWebhooksReceivers(), 2u) << "the receivers never initialised";
    EXPECT_EQ(query("SELECT address, last_incident_id, last_alarm_id, last_alarm_change_id, last_incident_change_id, "
                    "fails_counter FROM webhooks ORDER BY id"),
              "new\t12\t30\t500\t500\t0\n"
              "started\t1\t2\t3\t4\t0\n"
              "off\t12\t30\t500\t500\t6\n");
}

TEST_F(WebhooksData, ProgressFailuresAndUnavailabilityAreStored)
{
    addReceiver("r", 1);
    auto data = make();
    auto found = data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver("r:1");
    ASSERT_TRUE(found);
    da::WebhooksReceiverDbRecord receiver = *found;
    receiver.lastIncidentId = 11;
    receiver.lastIncidentChangeId = 5'000'000'000;
    receiver.lastAlarmId = 22;
    receiver.lastAlarmChangeId = 6'000'000'000;
    EXPECT_EQ(data.area<da::IWebhooksData>()->updateSingleWebhooksProgress(receiver), 1u);
    EXPECT_EQ(data.area<da::IWebhooksData>()->updateSingleWebhooksProgress(receiver), 0u)
        << "the same values change no row";
    data.area<da::IWebhooksData>()->updateWebhooksFailsCounter(receiver.id, 3);
    const auto since = *utils::parseSqlDateTime("2026-12-01 10:20:30");
    data.area<da::IWebhooksData>()->updateWebhooksUnavailableTimestamp(receiver.id, since);

    found = data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver("r:1");
    ASSERT_TRUE(found);
    receiver = *found;
    EXPECT_EQ(receiver.lastIncidentId, 11);
    EXPECT_EQ(receiver.lastIncidentChangeId, 5'000'000'000);
    EXPECT_EQ(receiver.lastAlarmId, 22);
    EXPECT_EQ(receiver.lastAlarmChangeId, 6'000'000'000);
    EXPECT_EQ(receiver.failsCounter, 3u);
    EXPECT_EQ(receiver.unavailableSince, since);
    EXPECT_EQ(query("SELECT unavailable_since FROM webhooks"), "2026-12-01 10:20:30\n");

    data.area<da::IWebhooksData>()->updateWebhooksUnavailableTimestamp(receiver.id, std::nullopt);
    found = data.area<da::IWebhooksData>()->getSingleEnabledWebhooksReceiver("r:1");
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->unavailableSince);
}

TEST_F(WebhooksData, ActiveReceiversGrowOnlyToTheCapacity)
{
    addReceiver("a", 1);
    addReceiver("b", 2);
    addReceiver("c", 3);
    query("UPDATE webhooks SET enabled = 0 WHERE address = 'b'");
    addReceiver("d", 4);
    auto data = make();

    std::vector<std::string> active{"a:1"};
    EXPECT_EQ(data.area<da::IWebhooksData>()->syncActiveWebhooksReceivers(2, active), 1u);
    EXPECT_EQ(active, (std::vector<std::string>{"a:1", "c:3"}));
    EXPECT_TRUE(log.contains(
        "Webhooks: new receiver 'https://d:4' was not added. Thread pool reached its maximal capacity: 2 receivers"));

    EXPECT_EQ(data.area<da::IWebhooksData>()->syncActiveWebhooksReceivers(2, active), 0u);
    EXPECT_EQ(active.size(), 2u);
    active.erase(active.begin());
    EXPECT_EQ(data.area<da::IWebhooksData>()->syncActiveWebhooksReceivers(2, active), 1u);
    EXPECT_EQ(active, (std::vector<std::string>{"c:3", "a:1"}));
}

TEST_F(WebhooksData, NewIncidentsAndDetectionsComeAfterTheIdInOrder)
{
    query("INSERT INTO incidents (id, group_id, created, last_update) VALUES (5, 3, '2026-12-10 08:00:00', NOW()), "
          "(6, NULL, '2026-12-10 09:00:00', NOW()), (9, 4, '2026-12-10 10:00:00', NOW())");
    query("INSERT INTO alarms (id, group_id, uuid, created, rule_uuid) VALUES "
          "(40, 2, UNHEX('0102030405060708090a0b0c0d0e0f10'), '2026-12-11 01:02:03', "
          "UNHEX('a0a1a2a3a4a5a6a7a8a9aaabacadaeaf')), (41, 2, NULL, '2026-12-11 01:02:04', NULL)");
    auto data = make();

    std::vector<da::IncidentId> incidents = data.area<da::IWebhooksData>()->getWebhooksIncidentsBatch(4, 2);
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].incidentId, 5);
    EXPECT_EQ(incidents[0].groupId, 3);
    // Derived from the id and the incident type 13.
    EXPECT_EQ(utils::toUuidString(incidents[0].incidentUuid), "05000000-0000-4000-8000-0d0000000000");
    EXPECT_EQ(incidents[0].time, *utils::parseSqlDateTime("2026-12-10 08:00:00"));
    EXPECT_EQ(incidents[1].incidentId, 6);
    EXPECT_EQ(incidents[1].groupId, 0);
    incidents = data.area<da::IWebhooksData>()->getWebhooksIncidentsBatch(6, 1000);
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].incidentId, 9);
    EXPECT_TRUE(data.area<da::IWebhooksData>()->getWebhooksIncidentsBatch(9, 1000).empty());

    const std::vector<da::AlarmId> alarms = data.area<da::IWebhooksData>()->getWebhooksAlarmsBatch(0, 1000);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].alarmId, 40);
    EXPECT_EQ(alarms[0].groupId, 2);
    EXPECT_EQ(utils::toUuidString(alarms[0].alarmUuid), "01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_EQ(utils::toUuidString(alarms[0].ruleGuid), "a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf");
    EXPECT_EQ(alarms[0].time, *utils::parseSqlDateTime("2026-12-11 01:02:03"));
    EXPECT_TRUE(alarms[1].alarmUuid.is_nil());
    EXPECT_TRUE(alarms[1].ruleGuid.is_nil());
}

TEST_F(WebhooksData, IncidentChangesCarryWhatTheirRecordSays)
{
    query("INSERT INTO incidents (id, group_id, created, last_update) VALUES (8, 6, UTC_TIMESTAMP(), NOW())");
    query("INSERT INTO alarms (id, uuid, created) VALUES (77, UNHEX('11111111222233334444555555555555'), "
          "UTC_TIMESTAMP())");
    // object type 13 is the incident; 101 status, 102 object added, 104 severity, 2 modified, 100 assignee,
    // 1 created (not a change), 11 resolved (not an incident change).
    query("INSERT INTO action_history (id, object_id, second_id, object_type, operation, status, note, time) VALUES "
          "(10, 8, -1, 13, 101, 0, '4,2', '2026-12-12 00:00:01'),"
          "(11, 8, -1, 13, 101, 0, '4,', '2026-12-12 00:00:02'),"
          "(12, 8, -1, 13, 101, 0, '4', '2026-12-12 00:00:03'),"
          "(13, 8, 3000, 13, 102, 0, '3', '2026-12-12 00:00:04'),"
          "(14, 8, 77, 13, 103, 0, '1', '2026-12-12 00:00:05'),"
          "(15, 8, -1, 13, 104, 0, '2', '2026-12-12 00:00:06'),"
          "(16, 8, -1, 13, 2, 0, '4,2', '2026-12-12 00:00:07'),"
          "(17, 8, -1, 13, 100, 0, '9', '2026-12-12 00:00:08'),"
          "(18, 8, -1, 13, 101, 0, 'open', '2026-12-12 00:00:09'),"
          "(19, 8, -1, 13, 1, 0, NULL, '2026-12-12 00:00:10'),"
          "(20, 8, -1, 1, 11, 0, NULL, '2026-12-12 00:00:11'),"
          "(21, 8, -1, 13, 101, 2, '4', '2026-12-12 00:00:12'),"
          "(22, 99, -1, 13, 3, 0, NULL, '2026-12-12 00:00:13')");
    auto data = make();
    std::vector<da::IncidentUpdated> changes = data.area<da::IWebhooksData>()->getWebhooksIncidentChangesBatch(9, 1000);

    std::vector<std::int64_t> ids;
    for (const auto& change : changes)
        ids.push_back(change.actionHistoryId);
    // Not the creation, not another object type, not a failed action.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 22}));
    ASSERT_EQ(changes.size(), 10u);
    EXPECT_EQ(changes[0].incidentId, 8);
    EXPECT_EQ(changes[0].groupId, 6);
    EXPECT_EQ(changes[0].operation, 101u);
    EXPECT_EQ(utils::toUuidString(changes[0].incidentUuid), "08000000-0000-4000-8000-0d0000000000");
    EXPECT_EQ(changes[0].time, *utils::parseSqlDateTime("2026-12-12 00:00:01"));

    auto status = [&](std::size_t i) { return std::get<da::IncidentStatusChange>(changes.at(i).detail); };
    EXPECT_EQ(status(0).status, 4);
    EXPECT_EQ(status(0).reason, std::optional<std::int32_t>(2));
    EXPECT_EQ(status(1).status, 4);
    EXPECT_FALSE(status(1).reason);
    EXPECT_FALSE(status(2).reason);

    const auto computer = std::get<da::IncidentObjectChange>(changes[3].detail);
    EXPECT_EQ(computer.objectId, 3000);
    EXPECT_EQ(computer.objectType, 3);
    EXPECT_EQ(computer.objectUuid, da::objectUuidFromId(3000, 3));
    const auto alarm = std::get<da::IncidentObjectChange>(changes[4].detail);
    EXPECT_EQ(alarm.objectId, 77);
    EXPECT_EQ(alarm.objectType, 1);
    EXPECT_EQ(utils::toUuidString(alarm.objectUuid), "11111111-2222-3333-4444-555555555555");

    EXPECT_EQ(std::get<da::IncidentSeverityChange>(changes[5].detail).severity, 2);
    for (std::size_t i : {6, 7, 8, 9})
        EXPECT_EQ(changes[i].detail.index(), 0u) << i;
    EXPECT_EQ(changes[9].groupId, 0) << "a deleted incident has no group left";

    EXPECT_EQ(data.area<da::IWebhooksData>()->getWebhooksIncidentChangesBatch(9, 2).size(), 2u);
}

TEST_F(WebhooksData, DetectionChangesAreResolutionsAndPriorityChanges)
{
    query("INSERT INTO alarms (id, group_id, uuid, created) VALUES (5, 3, UNHEX('0102030405060708090a0b0c0d0e0f10'), "
          "UTC_TIMESTAMP())");
    query("INSERT INTO action_history (id, object_id, object_type, operation, status, time) VALUES "
          "(1, 5, 1, 10, 0, '2026-12-12 00:00:01'), (2, 5, 1, 11, 0, '2026-12-12 00:00:02'),"
          "(3, 5, 1, 12, 0, '2026-12-12 00:00:03'), (4, 5, 1, 2, 0, '2026-12-12 00:00:04'),"
          "(5, 5, 13, 11, 0, '2026-12-12 00:00:05'), (6, 5, 1, 11, 0, '2026-12-12 00:00:06')");
    auto data = make();
    const std::vector<da::AlarmModificationInfo> changes =
        data.area<da::IWebhooksData>()->getWebhooksAlarmChangesBatch(0, 1000);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].actionHistoryId, 1);
    EXPECT_EQ(changes[1].operation, 11u);
    EXPECT_EQ(changes[2].operation, 12u);
    EXPECT_EQ(changes[3].actionHistoryId, 6);
    EXPECT_EQ(changes[0].alarmId, 5);
    EXPECT_EQ(changes[0].groupId, 3);
    EXPECT_EQ(utils::toUuidString(changes[0].alarmUuid), "01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_EQ(changes[2].time, *utils::parseSqlDateTime("2026-12-12 00:00:03"));
}

TEST_F(WebhooksData, StartCheckpointIsTheFirstEventNotOlderThanTheTime)
{
    query("INSERT INTO incidents (id, created, last_update) VALUES (1, '2026-12-01 00:00:00', NOW()), "
          "(2, '2026-12-05 00:00:00', NOW()), (3, '2026-12-06 00:00:00', NOW())");
    query("INSERT INTO alarms (id, created) VALUES (10, '2026-12-01 00:00:00'), (11, '2026-12-07 00:00:00')");
    query("INSERT INTO action_history (id, object_id, object_type, operation, status, time) VALUES "
          "(100, 1, 13, 2, 0, '2026-12-01 00:00:00'), (101, 1, 1, 11, 0, '2026-12-05 00:00:00')");
    auto data = make();
    const auto since = *utils::parseSqlDateTime("2026-12-05 00:00:00");

    EXPECT_EQ(data.area<da::IWebhooksData>()->getNextIncidentIdNewerThan(0, since), std::optional<std::int32_t>(2));
    EXPECT_EQ(data.area<da::IWebhooksData>()->getNextIncidentIdNewerThan(2, since), std::optional<std::int32_t>(3))
        << "only ids after the one given";
    EXPECT_EQ(data.area<da::IWebhooksData>()->getNextAlarmIdNewerThan(0, since), std::optional<std::int32_t>(11));
    EXPECT_EQ(data.area<da::IWebhooksData>()->getNextActionHistoryIdNewerThan(0, since),
              std::optional<std::int64_t>(101));

    EXPECT_EQ(data.area<da::IWebhooksData>()->getNextAlarmIdNewerThan(11, since), std::nullopt)
        << "none without a newer event";
    // A time before 1970 cannot be a calendar time; every event is newer than it.
    EXPECT_EQ(data.area<da::IWebhooksData>()->getNextIncidentIdNewerThan(0, utils::TimePoint(utils::Ticks(-5))),
              std::optional<std::int32_t>(1));
}

}  // namespace
