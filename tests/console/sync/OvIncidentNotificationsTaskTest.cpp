/*
 * Tests the task that sends fresh open incidents to the console connector and then stores the id
 * of the last one listed as its position. One fixture runs it against a MariaDB database, with the
 * incident statements replaced by ones over test tables; the other uses in-memory fakes that share
 * the stored position. A full run reads what lies past the position, exports it, and then writes
 * the new position. The tests judge these steps by the connector's record, the logged lines and
 * the position left behind.
 */
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/uuid/uuid_io.hpp>

#include "common/utils/UuidText.h"
#include "console/sync/OvIncidentNotificationsTask.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeConsoleSyncData.h"
#include "tests/console/sync/SyncFixture.h"
#include "tests/support/RealTime.h"

namespace ov_incident_notifications_task_test
{

using synctest::SyncTest;

const char* const kName = "TovraIncidentUpdatesTask";

const char* const kPositionKey = "last_incident_uploaded_to_taliso";

// The settings the task stores, by name.
class StoredSettings : public vqtest::FakeConfigurationData
{
public:
    // Consults the script first, so a refused write never reaches the map and the old position
    // stays readable.
    void setConfigValue(const std::string& name, const std::string& value) override
    {
        script.call<void>("setConfigValue");
        values[name] = value;
    }

    std::map<std::string, std::string> values;
};

// The open incidents in the order the database lists them; the fresh ones are those past the stored
// position, as the statement selects them.
class StoredIncidents : public vqtest::FakeConsoleSyncData
{
public:
    explicit StoredIncidents(std::shared_ptr<StoredSettings> settings) : m_settings(std::move(settings)) {}

    void add(std::int32_t id, const std::string& name)
    {
        da::ConsoleIncident incident;
        incident.id = id;
        incident.name = name;
        incident.author = "rules";
        incident.severity = 1;
        open.push_back(incident);
    }

    // Selects by id above the stored position and keeps the list's order. Without a stored value
    // the position is 0, so incidents 3 and 4 both come back; with "4" stored neither does, as the
    // comparison is strict.
    std::vector<da::ConsoleIncident> getFreshOpenIncidents() override
    {
        script.call<std::vector<da::ConsoleIncident>>("getFreshOpenIncidents");
        const auto stored = m_settings->values.find(kPositionKey);
        const std::int64_t position = stored == m_settings->values.end() ? 0 : std::stoll(stored->second);
        std::vector<da::ConsoleIncident> fresh;
        for (const da::ConsoleIncident& incident : open)
            if (incident.id > position)
                fresh.push_back(incident);
        return fresh;
    }

    std::vector<da::ConsoleIncident> open;

private:
    std::shared_ptr<StoredSettings> m_settings;
};

class OvIncidentNotificationsTaskLogicTest : public synctest::SyncSettingsTest
{
protected:
    // Builds the task on the configuration current at this moment, so a test that changes settings
    // must do so before calling this.
    std::unique_ptr<console_sync::OvIncidentNotificationsTask> makeTask()
    {
        return std::make_unique<console_sync::OvIncidentNotificationsTask>(
            log, kName, &connector,
            [this] {
                // Hands over the same two fakes on every call, typed as the interfaces the task
                // works with, so state carries over from one run to the next.
                return std::make_tuple(std::shared_ptr<da::IConsoleSyncData>(incidents),
                                       std::shared_ptr<da::IConfigurationData>(settingsData));
            },
            *configuration, vqtest::realTime());
    }

    // Gives an empty string when nothing was stored, which tells a position never written from a
    // stored "0".
    std::string position() const
    {
        const auto stored = settingsData->values.find(kPositionKey);
        return stored == settingsData->values.end() ? "" : stored->second;
    }

    // Must be declared before incidents, whose initialiser copies this pointer; members are
    // initialised in declaration order.
    std::shared_ptr<StoredSettings> settingsData = std::make_shared<StoredSettings>();
    std::shared_ptr<StoredIncidents> incidents = std::make_shared<StoredIncidents>(settingsData);
};

// Incidents as a test table; the statement offers the open ones past the stored position in the order of their
// places, so that a list whose last id is not the largest can be made.
class OvIncidentNotificationsTaskTest : public SyncTest
{
protected:
    void SetUp() override
    {
        // Comes first because it clears the config table, the stored position included. The tables
        // made below outlive a test, since the suite shares its database, hence IF NOT EXISTS
        // followed by the deletes.
        SyncTest::SetUp();
        query("CREATE TABLE IF NOT EXISTS t_incidents (id INT PRIMARY KEY, place INT, name VARCHAR(100),"
              " description VARCHAR(100), author VARCHAR(100), severity INT, occurred DATETIME, uuid BINARY(16) NULL,"
              " is_open TINYINT);"
              "CREATE TABLE IF NOT EXISTS t_incident_computers (incident_id INT, computer BINARY(16) NULL);"
              "DELETE FROM t_incidents; DELETE FROM t_incident_computers");
        // With no position row the subquery gives NULL, IFNULL turns it into '0', and open
        // incidents with a positive id all qualify. The cast makes the text value a number.
        // Ordering by place lets a test put a smaller id last.
        catalogue.replace(dbc::sqlStatement<"GET_OPEN_INCIDENTS_FOR_KORVAN_ORVEL">(),
                          "SELECT id, name, description, author, severity, occurred, uuid FROM t_incidents"
                          " WHERE is_open = 1 AND id > CAST(IFNULL((SELECT value FROM config WHERE"
                          " name = 'last_incident_uploaded_to_taliso'), '0') AS SIGNED) ORDER BY place");
        catalogue.replace(dbc::sqlStatement<"GET_INCIDENT_MACHINES">(),
                          "SELECT computer FROM t_incident_computers WHERE incident_id = ? ORDER BY computer");
    }

    std::string position() const
    {
        return query("SELECT value FROM config WHERE name = 'last_incident_uploaded_to_taliso'");
    }

    std::unique_ptr<console_sync::OvIncidentNotificationsTask> makeTask()
    {
        return std::make_unique<console_sync::OvIncidentNotificationsTask>(
            log, kName, &connector, da::supplyDataAreas<da::IConsoleSyncData, da::IConfigurationData>(factory),
            *configuration, vqtest::realTime());
    }
};

// The list order decides the stored position: of 7, 9, 8 the last is 8, so 8 is stored although 9
// is larger. Incident 5 stays out because the statement asks for is_open = 1.
TEST_F(OvIncidentNotificationsTaskTest, ExportsTheFreshIncidentsWithTheirComputersAndStoresTheLastOneListed)
{
    // Places order the list 7, 9, 8; incident 5 is closed.
    query("INSERT INTO t_incidents VALUES"
          " (7, 1, 'Lateral movement', 'seen on two hosts', 'analyst', 3, '2026-12-16 09:15:00',"
          "  0x00112233445566778899aabbccddeeff, 1),"
          " (9, 2, 'Ransom note', '', 'rules', 4, '2026-12-16 09:20:00', NULL, 1),"
          " (8, 3, 'Dropper', 'from mail', 'rules', 2, '2026-12-16 09:25:00', NULL, 1),"
          " (5, 4, 'Closed one', '', 'rules', 1, '2026-12-16 09:30:00', NULL, 0);"
          "INSERT INTO t_incident_computers VALUES (7, 0x0000000000000000000000000000000a),"
          " (7, 0x0000000000000000000000000000000b), (7, NULL), (8, 0x0000000000000000000000000000000c)");
    auto task = makeTask();
    task->run();

    ASSERT_EQ(connector.exportedIncidents.size(), 1u);
    // Refers into the connector's record, so it stays valid only while no further export is
    // appended.
    const auto& sent = connector.exportedIncidents[0];
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 7);
    EXPECT_EQ(sent[1].id, 9);
    EXPECT_EQ(sent[2].id, 8);
    EXPECT_EQ(sent[0].name, "Lateral movement");
    EXPECT_EQ(sent[0].description, "seen on two hosts");
    EXPECT_EQ(sent[0].author, "analyst");
    EXPECT_EQ(sent[0].severity, 3);
    // 2026-12-16 09:15:00 UTC
    EXPECT_EQ(sent[0].occurred.time_since_epoch().count(), 1'797'412'500LL * utils::kTicksPerSecond);
    // Incident 7 has three computer rows, but the NULL one is expected to be left out, which
    // leaves a and b.
    ASSERT_EQ(sent[0].computers.size(), 2u);
    EXPECT_EQ(boost::uuids::to_string(sent[0].computers[0]), "00000000-0000-0000-0000-00000000000a");
    EXPECT_EQ(boost::uuids::to_string(sent[0].computers[1]), "00000000-0000-0000-0000-00000000000b");
    EXPECT_TRUE(sent[1].computers.empty());
    ASSERT_EQ(sent[2].computers.size(), 1u);

    EXPECT_EQ(linesAt(Info),
              std::vector<std::string>{
                  "TovraIncidentUpdatesTask: Exporting new incidents to Tovra. Incident IDs: [7, 9, 8]"});
    EXPECT_TRUE(linesAt(Error).empty());
    EXPECT_EQ(position(), "8\n");
}

// An empty list must leave the connector, the log and the settings untouched; counting the
// setConfigValue calls also rules out a write of an empty value.
TEST_F(OvIncidentNotificationsTaskLogicTest, NothingFreshMeansNoExportNoLineAndNoPosition)
{
    auto task = makeTask();
    task->run();
    EXPECT_TRUE(connector.exportedIncidents.empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(position(), "");
    EXPECT_EQ(settingsData->script.count("setConfigValue"), 0u);
}

// The position moves only after an export has succeeded, so a failed run is repeated with the same
// incidents: 3 and 4 are sent twice, and only the second time is "4" stored.
TEST_F(OvIncidentNotificationsTaskLogicTest, AConsoleFailureKeepsThePositionAndTheSameIncidentsGoNextTime)
{
    incidents->add(3, "One");
    incidents->add(4, "Two");
    connector.onExportIncidents = [](const std::vector<taliso::Incident>&) {
        return synctest::failed<void>(synctest::consoleError("no session"));
    };
    auto task = makeTask();
    task->run();
    const auto errors = linesAt(Error);
    ASSERT_EQ(errors.size(), 1u);
    // With a start of 0, rfind can match only at the beginning, so this is a prefix check that
    // leaves the rest of the line open.
    EXPECT_EQ(
        errors[0].rfind("TovraIncidentUpdatesTask: Failed to export incident updates to Korvan Orvel. no session", 0),
        0u)
        << errors[0];
    EXPECT_EQ(position(), "");

    connector.onExportIncidents = nullptr;
    task->run();
    ASSERT_EQ(connector.exportedIncidents.size(), 2u);
    EXPECT_EQ(connector.exportedIncidents[1], connector.exportedIncidents[0]);
    EXPECT_EQ(position(), "4");
    // Next run: nothing past the position.
    task->run();
    EXPECT_EQ(connector.exportedIncidents.size(), 2u);
}

// The step that fails shows in the message and in the export count: a refused write comes after
// the export, so one is recorded; a refused read comes before it, so the count stays 1.
TEST_F(OvIncidentNotificationsTaskLogicTest, DatabaseFailuresAreLoggedWithTheirStep)
{
    incidents->add(3, "One");
    // The position cannot be written: the export happened, the run reports the failed write.
    settingsData->script.refuse("setConfigValue");
    auto task = makeTask();
    task->run();
    EXPECT_EQ(connector.exportedIncidents.size(), 1u);
    auto errors = linesAt(Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().rfind("TovraIncidentUpdatesTask: Exporting incident updates to Korvan Orvel failed. "
                                  "Failed to set 'last_incident_uploaded_to_taliso' config value. ",
                                  0),
              0u)
        << errors.back();
    EXPECT_EQ(position(), "");

    // The incidents cannot be read at all.
    log.clear();
    incidents->script.refuse("getFreshOpenIncidents");
    task->run();
    errors = linesAt(Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().rfind("TovraIncidentUpdatesTask: Failed to retrieve incident updates from database. ", 0),
              0u)
        << errors.back();
    EXPECT_EQ(connector.exportedIncidents.size(), 1u);
}

// A unit is required: 10m gives 600 seconds, while a bare 10 falls back to the default of 300,
// just as "soon" or a missing entry does.
TEST_F(OvIncidentNotificationsTaskLogicTest, IntervalComesFromTheSettingWithAUnit)
{
    struct Case
    {
        const char* ini;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"", 300},
        {"[Server]\nKorvanOrvelIncidentUpdateInterval=10m\n", 600},
        {"[Server]\nKorvanOrvelIncidentUpdateInterval=10\n", 300},
        {"[Server]\nKorvanOrvelIncidentUpdateInterval=soon\n", 300},
    };
    for (const auto& c : cases)
    {
        // Must precede makeTask(), because it replaces the configuration object the task is built
        // with.
        settings(c.ini);
        EXPECT_EQ(makeTask()->interval().count(), c.seconds * utils::kTicksPerSecond) << c.ini;
    }
}

}  // namespace ov_incident_notifications_task_test
