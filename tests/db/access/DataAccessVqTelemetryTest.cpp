// The product telemetry's figures of the database, on MariaDB.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/access/ITelemetryData.h"
#include "db/access/VQMetrics.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

class VqTelemetryData : public datest::DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM notifications; DELETE FROM incidents; DELETE FROM rules;"
              "DELETE FROM exclusions; DELETE FROM loaded_modules; DELETE FROM blocked_hashes; DELETE FROM modules;"
              "DELETE FROM processes; DELETE FROM clients; DELETE FROM clients_groups WHERE id > 1;");
    }
};

TEST_F(VqTelemetryData, EmptyDatabaseGivesZerosAndStoredSettingsTheirLeadingNumbers)
{
    query("INSERT INTO config (name, value) VALUES ('newRulesMinimalSeverityScore', '30d'),"
          "('eventsAndProcessesStorageDays', 'days'), ('alarmsAndModulesStorageDays', '99999999999999999999')");
    const std::optional<telemetry::VQMetrics> read = make().area<da::ITelemetryData>()->getVqTelemetryStatistics();
    ASSERT_TRUE(read);
    const telemetry::VQMetrics& metrics = *read;
    EXPECT_EQ(metrics.newRulesMinimalSeverityScore, 30);
    EXPECT_EQ(metrics.eventsAndProcessesStorageDays, 0) << "no digits";
    EXPECT_EQ(metrics.alarmsAndModulesStorageDays, 0) << "beyond 64 bits";
    EXPECT_EQ(metrics.clients, 0);
    EXPECT_EQ(metrics.detections, 0);
    EXPECT_EQ(metrics.detectionsPerClientPerDay, 0);
    EXPECT_EQ(metrics.automaticIncidentsPerClientPerDay, 0.0);
    EXPECT_EQ(metrics.detectionsByType, (std::array<std::int64_t, 7>{}));
}

TEST_F(VqTelemetryData, CountsAndPerClientRatesOverTheStoredDays)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'a', 0), (11, 1, 'b', 0);"
          "INSERT INTO clients (client_id) VALUES (10), (11);"
          "INSERT INTO modules (moduleId) VALUES (1), (2), (3);"
          "INSERT INTO loaded_modules (processId, moduleId, mfId, mdId, mountPoint) VALUES (5, 2, 0, 0, 0), "
          "(6, 2, 0, 0, 0);"
          "INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (1, 1, 0, 1), (2, 1, 1, 2);"
          "INSERT INTO rules (family_id, xml, enabled, actions) VALUES (7, '<rule/>', 1, 0), (7, '<rule/>', 1, 0),"
          "(NULL, '<rule/>', 1, 128), (8, '<rule/>', 0, 128);"
          "INSERT INTO exclusions (xml, enabled) VALUES ('<x/>', 1), ('<x/>', 0);"
          // Three recent detections (one resolved) and an old one the rate leaves out. The stored types and
          // severity scores are counted as the telemetry names them.
          "INSERT INTO alarms (created, alarm_type, severity, resolved) VALUES (UTC_TIMESTAMP(), 1, 75, 0),"
          "(UTC_TIMESTAMP(), 1, 50, 1), (UTC_TIMESTAMP(), 7, 100, 0), (UTC_TIMESTAMP() - INTERVAL 30 DAY, 8, 0, 0);"
          "INSERT INTO incidents (created, author) VALUES (UTC_TIMESTAMP(), NULL),"
          "(UTC_TIMESTAMP(), UNHEX('11111111111111111111111111111111'));"
          "INSERT INTO notifications (type, state, created, updated) VALUES (13, 6, UTC_TIMESTAMP(), UTC_TIMESTAMP()),"
          "(13, 6, UTC_TIMESTAMP(), UTC_TIMESTAMP()), (0, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
    const std::optional<telemetry::VQMetrics> read = make().area<da::ITelemetryData>()->getVqTelemetryStatistics();
    ASSERT_TRUE(read);
    const telemetry::VQMetrics& metrics = *read;
    EXPECT_EQ(metrics.modules, 3);
    EXPECT_EQ(metrics.dlls, 1);
    EXPECT_EQ(metrics.blockedHashes, 2);
    EXPECT_EQ(metrics.cleanedHashes, 1);
    EXPECT_EQ(metrics.clients, 2);
    EXPECT_EQ(metrics.ruleFamilies, 2) << "one family of two rules and a rule of its own";
    EXPECT_EQ(metrics.eventFilters, 1) << "enabled rules that drop events";
    EXPECT_EQ(metrics.exclusions, 1);
    EXPECT_EQ(metrics.detections, 4);
    EXPECT_EQ(metrics.resolvedDetections, 1);
    // Without partitioned events the day count is 1: 3 / 1 / 2 = 1.5, taken away from zero.
    EXPECT_EQ(metrics.detectionsPerClientPerDay, 2);
    EXPECT_DOUBLE_EQ(metrics.automaticIncidentsPerClientPerDay, 0.5);
    // Rule alarms are rules, a blocked address a blocked URL, a crypto blocker HIPS.
    EXPECT_EQ(metrics.detectionsByType, (std::array<std::int64_t, 7>{0, 2, 0, 0, 0, 1, 1}));
    EXPECT_EQ(metrics.detectionsBySeverity, (std::array<std::int64_t, 4>{1, 0, 1, 2}));
    EXPECT_EQ(metrics.notifications[13][6], 2);
    EXPECT_EQ(metrics.notifications[0][0], 1);
}

TEST_F(VqTelemetryData, IndexesTheRecordHasNoPlaceForFailTheCall)
{
    for (const char* typeAndStatus : {"14, 0", "0, 7", "-1, 0"})
    {
        SCOPED_TRACE(typeAndStatus);
        query(std::string("DELETE FROM notifications; INSERT INTO notifications (type, state, created, updated) "
                          "VALUES (") +
              typeAndStatus + ", NOW(), NOW())");
        EXPECT_FALSE(make().area<da::ITelemetryData>()->getVqTelemetryStatistics());
    }

    // The shipped statements fold every stored type and score into the record's places; a statement that
    // does not is caught all the same.
    query("DELETE FROM notifications");
    const std::string none = "SELECT 0, 0 FROM DUAL WHERE FALSE";
    for (const auto& [types, severities] :
         std::vector<std::pair<std::string, std::string>>{{"SELECT 7, 1", none}, {none, "SELECT 4, 1"}})
    {
        SCOPED_TRACE(types + " / " + severities);
        catalogue.replace(dbc::sqlStatement<"GET_NUMBER_OF_DETECTIONS_PER_TYPE">(), types);
        catalogue.replace(dbc::sqlStatement<"GET_NUMBER_OF_DETECTIONS_PER_SEVERITY">(), severities);
        EXPECT_FALSE(make().area<da::ITelemetryData>()->getVqTelemetryStatistics());
    }
    catalogue.replace(dbc::sqlStatement<"GET_NUMBER_OF_DETECTIONS_PER_SEVERITY">(), none);
    EXPECT_TRUE(make().area<da::ITelemetryData>()->getVqTelemetryStatistics())
        << "the same statements within the places";
}

TEST_F(VqTelemetryData, TheComputersCountedAreThoseNotRemoved)
{
    EXPECT_EQ(make().area<da::ITelemetryData>()->getClientsCount(), 0u);
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'a', 0), (11, 1, 'b', 0), "
          "(12, 1, 'c', 0), (13, 1, 'group', 1);"
          "INSERT INTO clients (client_id, removed) VALUES (10, 0), (11, 0), (12, 1)");
    EXPECT_EQ(make().area<da::ITelemetryData>()->getClientsCount(), 2u) << "a removed computer is not counted";
}

TEST_F(VqTelemetryData, TheDatabaseIsDescribedByItsVersionAndItsTablesInNameOrder)
{
    const da::DbTelemetryInfo info = make().area<da::ITelemetryData>()->getDbTelemetryInfo();
    std::string version = query("SELECT VERSION()");
    while (!version.empty() && version.back() == '\n')
        version.pop_back();
    EXPECT_EQ(info.version, version);
    std::vector<std::string> names;
    std::string listed;
    for (const auto& [name, rows] : info.tables)
    {
        names.push_back(name);
        listed += name + "\n";
        EXPECT_GE(rows, 0) << name;
    }
    // Every table of the test's database, in the server's order of their names.
    EXPECT_EQ(listed, query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                            "ORDER BY TABLE_NAME"));
    for (const char* table : {"clients", "daily_events", "modules"})
        EXPECT_NE(std::find(names.begin(), names.end(), table), names.end()) << table;
}

TEST_F(VqTelemetryData, YesterdaysEventsAreSummedAndSharedOutPerComputer)
{
    EXPECT_FALSE(make().area<da::ITelemetryData>()->getSummaryDailyEventsFromYesterday())
        << "no row of yesterday: no summary";
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'a', 0), (11, 1, 'b', 0);"
          "INSERT INTO daily_events (client_id, day, all_events, stored_events) VALUES "
          "(10, DATE(UTC_TIMESTAMP() - INTERVAL 1 DAY), 300, 150), (11, DATE(UTC_TIMESTAMP() - INTERVAL 1 DAY), 100, "
          "50), (10, DATE(UTC_TIMESTAMP()), 999, 999), (11, DATE(UTC_TIMESTAMP() - INTERVAL 2 DAY), 999, 999)");
    const std::optional<da::DailyEventsSummary> summary =
        make().area<da::ITelemetryData>()->getSummaryDailyEventsFromYesterday();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->received, 400);
    EXPECT_EQ(summary->stored, 200);
    EXPECT_EQ(summary->perClient, 200) << "yesterday's events over the computers that sent any";
}

}  // namespace
