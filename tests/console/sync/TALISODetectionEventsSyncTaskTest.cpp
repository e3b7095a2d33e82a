#include "console/sync/TALISODetectionEventsSyncTask.h"
#include "common/utils/UuidText.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeConsoleSyncData.h"
#include "tests/console/sync/SyncFixture.h"
#include "tests/support/RealTime.h"

namespace taliso_detection_events_sync_task_test
{

using synctest::SyncTest;
using StatesAnswer = std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>;

const boost::uuids::uuid kDetectionA = utils::parseUuid("a0000000-0000-0000-0000-000000000001");
const boost::uuids::uuid kDetectionB = utils::parseUuid("b0000000-0000-0000-0000-000000000002");
const boost::uuids::uuid kDetectionC = utils::parseUuid("c0000000-0000-0000-0000-000000000003");
const taliso::UserUuid kUser1(utils::parseUuid("01000000-0000-0000-0000-0000000000aa"));
const taliso::UserUuid kUser2(utils::parseUuid("02000000-0000-0000-0000-0000000000bb"));

class TALISODetectionEventsSyncTaskTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // Alarms and resolution actions as test tables, read by statements with the parameters of the real ones.
        query("CREATE TABLE IF NOT EXISTS t_alarms (id INT PRIMARY KEY, score INT, occurred DATETIME,"
              " rule VARCHAR(100), uuid BINARY(16) NULL, computer BINARY(16) NULL, sha1 BINARY(20) NULL,"
              " sha256 BINARY(32) NULL, process VARCHAR(100), user_name VARCHAR(100));"
              "CREATE TABLE IF NOT EXISTS t_actions (id BIGINT PRIMARY KEY, detection BINARY(16) NULL, muted TINYINT,"
              " score INT, source BINARY(16) NULL, kind INT, user_uuid BINARY(16) NULL);"
              "DELETE FROM t_alarms; DELETE FROM t_actions");
        const std::string columns =
            "SELECT id, score, occurred, rule, uuid, computer, sha1, sha256, process, user_name,"
            " 0, '', '', ''";
        catalogue.replace(dbc::sqlStatement<"GET_ALARM_REPORTING_BATCH">(),
                          columns + " FROM t_alarms WHERE ? IS NOT NULL AND ? = ? AND ? IS NOT NULL AND id > ?"
                                    " ORDER BY id LIMIT ?");
        // The extended form: an unknown detection type, whose type-specific columns are not read.
        catalogue.replace(dbc::sqlStatement<"GET_EXTENDED_ALARM_REPORTING_BATCH">(),
                          columns +
                              ", 0, NULL, NULL, NULL, 0 FROM t_alarms WHERE ? IS NOT NULL AND ? = ? AND ? IS NOT NULL"
                              " AND ? IS NOT NULL AND id > ? ORDER BY id LIMIT ?");
        catalogue.replace(dbc::sqlStatement<"GET_ALARM_RESOLVED_INFO_BATCH">(),
                          "SELECT id, detection, muted, score, source, kind, user_uuid FROM t_actions"
                          " WHERE {} = 1 AND ? = 11 AND id > ? AND ? > ? ORDER BY id LIMIT ?");
        connector.version = console::ConsoleVersion{7, 0, 182, 0};
    }

    std::unique_ptr<console_sync::TALISODetectionEventsSyncTask> makeTask(bool pullStates = true)
    {
        return std::make_unique<console_sync::TALISODetectionEventsSyncTask>(
            log, pullStates, *configuration, &connector,
            da::supplyDataAreas<da::IConsoleSyncData, da::IConfigurationData>(factory), vqtest::realTime());
    }

    std::string config(const std::string& name) const
    {
        return query("SELECT value FROM config WHERE name = '" + name + "'");
    }

    void answerStates(std::vector<taliso::MendrixToVqDetectionEventState> states, std::int64_t lastCsn)
    {
        connector.onDetectionStates = [states, lastCsn](std::int64_t) {
            return synctest::ready(StatesAnswer{states, lastCsn});
        };
    }
};

TEST_F(TALISODetectionEventsSyncTaskTest, PulledStatesAreKeptWithTheUserNamesAndTheAnswerThatContinuesStoresNothingNew)
{
    answerStates({{kDetectionA, true, kUser2}, {kDetectionB, false, kUser1}, {kDetectionC, true, kUser2}}, 55);
    auto task = makeTask();
    task->run();

    EXPECT_EQ(connector.detectionStateCalls, std::vector<std::int64_t>{0});
    EXPECT_EQ(query("SELECT HEX(detection_uuid), muted, HEX(user_uuid) FROM pending_detection_events"
                    " ORDER BY detection_uuid"),
              "A0000000000000000000000000000001\t1\t020000000000000000000000000000BB\n"
              "B0000000000000000000000000000002\t0\t010000000000000000000000000000AA\n"
              "C0000000000000000000000000000003\t1\t020000000000000000000000000000BB\n");
    EXPECT_TRUE(log.contains("TALISODetectionEventsSyncTask: Alarm sync received 3, last CSN = 55"));
    EXPECT_EQ(policyValue("Server.LastAlarmCSN"), "55");
    EXPECT_EQ(policyValue("Server.LastAlarmUuid"), "c0000000-0000-0000-0000-000000000003");
    // Distinct users in ascending order, their names kept.
    ASSERT_EQ(connector.userNameCalls.size(), 1u);
    EXPECT_EQ(connector.userNameCalls[0], (std::vector<taliso::UserUuid>{kUser1, kUser2}));
    EXPECT_EQ(query("SELECT HEX(user_uuid), name FROM console_user_names ORDER BY user_uuid"),
              "010000000000000000000000000000AA\tuser-01000000\n020000000000000000000000000000BB\tuser-02000000\n");

    // The next answer begins with the last state already received: nothing new, positions written again.
    log.clear();
    query("DELETE FROM pending_detection_events");
    answerStates({{kDetectionC, true, kUser2}}, 56);
    task->run();
    EXPECT_EQ(connector.detectionStateCalls, (std::vector<std::int64_t>{0, 55}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM pending_detection_events"), "0\n");
    EXPECT_FALSE(log.contains("Alarm sync received"));
    EXPECT_EQ(policyValue("Server.LastAlarmCSN"), "56");
    EXPECT_EQ(policyValue("Server.LastAlarmUuid"), "c0000000-0000-0000-0000-000000000003");
}

TEST_F(TALISODetectionEventsSyncTaskTest, AnAnswerThatDoesNotContinueClearsThePositions)
{
    ASSERT_TRUE(configuration->policyUnit()->setValue("Server.LastAlarmCSN", "40"));
    ASSERT_TRUE(configuration->policyUnit()->setValue("Server.LastAlarmUuid", "b0000000-0000-0000-0000-000000000002"));
    answerStates({{kDetectionA, true, kUser1}}, 41);
    makeTask()->run();
    EXPECT_EQ(connector.detectionStateCalls, std::vector<std::int64_t>{40});
    EXPECT_EQ(policyValue("Server.LastAlarmCSN"), std::nullopt);
    EXPECT_EQ(policyValue("Server.LastAlarmUuid"), std::nullopt);
    EXPECT_EQ(query("SELECT COUNT(*) FROM pending_detection_events"), "0\n");
    EXPECT_TRUE(connector.userNameCalls.empty());
}

TEST_F(TALISODetectionEventsSyncTaskTest, StatesThatCannotBeStoredLeaveThePositionsForTheNextRun)
{
    catalogue.replace(dbc::sqlStatement<"UPDATE_PENDING_DETECTION_EVENTS">(), "INSERT INTO no_such_table VALUES {}");
    answerStates({{kDetectionA, true, kUser1}}, 12);
    makeTask()->run();
    const auto errors = linesAt(Error);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], "TALISODetectionEventsSyncTask: Error while synchronizing threats to the database");
    EXPECT_EQ(policyValue("Server.LastAlarmCSN"), std::nullopt);
    EXPECT_EQ(policyValue("Server.LastAlarmUuid"), std::nullopt);
    EXPECT_TRUE(connector.userNameCalls.empty());
}

TEST_F(TALISODetectionEventsSyncTaskTest, StatesArePulledOnlyFromARecentEnoughConsoleWithTheSwitchOn)
{
    struct Case
    {
        const char* name;
        std::optional<console::ConsoleVersion> version;
        bool pull;
        bool asked;
    };
    const Case cases[] = {
        {"7.0.182", console::ConsoleVersion{7, 0, 182, 0}, true, true},
        {"7.0.181", console::ConsoleVersion{7, 0, 181, 0}, true, false},
        {"version unknown", std::nullopt, true, false},
        {"switch off", console::ConsoleVersion{9, 0, 0, 0}, false, false},
    };
    for (const auto& c : cases)
    {
        connector.detectionStateCalls.clear();
        connector.version = c.version;
        makeTask(c.pull)->run();
        EXPECT_EQ(connector.detectionStateCalls.size(), c.asked ? 1u : 0u) << c.name;
    }
}

TEST_F(TALISODetectionEventsSyncTaskTest, AlarmsGoInBatchesFromTheStoredPosition)
{
    settings("[Server]\nMendrixAlarmExportItemsLimit=2\n");
    connector.version = std::nullopt;
    query("INSERT INTO t_alarms VALUES"
          " (11, 80, '2026-12-16 10:00:00', 'Credential dumping', 0x000000000000000000000000000000f1,"
          "  0x000000000000000000000000000000c1, 0x" +
          std::string(40, 'a') +
          ", NULL, 'lsass.exe', 'alice'),"
          " (12, 40, '2026-12-16 10:05:00', 'No uuid', NULL, NULL, NULL, NULL, 'x.exe', 'bob'),"
          " (13, 10, '2026-12-16 10:10:00', 'Scan', 0x000000000000000000000000000000f3, NULL, NULL,"
          "  0x" +
          std::string(64, 'b') + ", 'scan.exe', 'carol')");

    // Without a stored position nothing is pushed.
    auto task = makeTask();
    task->run();
    EXPECT_TRUE(connector.publishedAlarms.empty());

    query("INSERT INTO config (name, value) VALUES ('lastExportedAlarmId', '10')");
    task = makeTask();
    task->run();
    ASSERT_EQ(connector.publishedAlarms.size(), 1u);
    // The alarm without a uuid is left out but moves the position.
    ASSERT_EQ(connector.publishedAlarms[0].size(), 1u);
    const auto& alarm = connector.publishedAlarms[0][0];
    EXPECT_EQ(alarm.alarmId, 11);
    EXPECT_EQ(alarm.severityScore, 80);
    EXPECT_EQ(alarm.time, 1'797'415'200LL * utils::kTicksPerSecond);
    EXPECT_EQ(alarm.ruleName, "Credential dumping");
    EXPECT_EQ(boost::uuids::to_string(alarm.alarmUuid), "00000000-0000-0000-0000-0000000000f1");
    EXPECT_EQ(boost::uuids::to_string(alarm.computerUuid), "00000000-0000-0000-0000-0000000000c1");
    ASSERT_TRUE(alarm.moduleIdentifier.sha1.has_value());
    EXPECT_EQ((*alarm.moduleIdentifier.sha1)[0], 0xaa);
    EXPECT_FALSE(alarm.moduleIdentifier.sha256.has_value());
    EXPECT_EQ(alarm.imagePath, "lsass.exe");
    EXPECT_EQ(alarm.userName, "alice");
    EXPECT_EQ(config("lastExportedAlarmId"), "12\n");
    EXPECT_TRUE(log.contains("TALISODetectionEventsSyncTask: Successfully pushed 1 alarms starting from 11 "
                             "(2026-12-16 10:00:00) up to 12 (2026-12-16 10:00:00). It took "));

    task->run();
    ASSERT_EQ(connector.publishedAlarms.size(), 2u);
    ASSERT_EQ(connector.publishedAlarms[1].size(), 1u);
    EXPECT_EQ(connector.publishedAlarms[1][0].alarmId, 13);
    EXPECT_TRUE(connector.publishedAlarms[1][0].moduleIdentifier.sha256.has_value());
    EXPECT_EQ(config("lastExportedAlarmId"), "13\n");

    task->run();
    EXPECT_EQ(connector.publishedAlarms.size(), 2u);
}

TEST_F(TALISODetectionEventsSyncTaskTest, AFailedPushOffersTheSameBatchAgainAndABadPositionIsReported)
{
    connector.version = std::nullopt;
    query("INSERT INTO t_alarms VALUES (21, 80, '2026-12-16 10:00:00', 'R', 0x000000000000000000000000000000f1,"
          " NULL, NULL, NULL, 'p', 'u');"
          "INSERT INTO config (name, value) VALUES ('lastExportedAlarmId', '20')");
    connector.onPublishAlarms = [](const std::vector<da::AlarmReportingInfo>&) {
        return synctest::failed<void>(synctest::consoleError("queue full"));
    };
    auto task = makeTask();
    task->run();
    ASSERT_EQ(linesAt(Error).size(), 1u);
    EXPECT_EQ(linesAt(Error)[0].rfind(
                  "TALISODetectionEventsSyncTask: Failed to export alarms starting from the alarm 21. queue full", 0),
              0u)
        << linesAt(Error)[0];
    EXPECT_EQ(config("lastExportedAlarmId"), "20\n");

    connector.onPublishAlarms = nullptr;
    task->run();
    ASSERT_EQ(connector.publishedAlarms.size(), 2u);
    EXPECT_EQ(connector.publishedAlarms[1][0].alarmId, 21);
    EXPECT_EQ(config("lastExportedAlarmId"), "21\n");

    // A stored position that is no number.
    log.clear();
    query("UPDATE config SET value = 'twenty' WHERE name = 'lastExportedAlarmId'");
    makeTask()->run();
    EXPECT_EQ(linesAt(Error), std::vector<std::string>{
                                  "TALISODetectionEventsSyncTask: An unknown error occurred, when trying to export "
                                  "alarms starting from the alarm 0. invalid stoi argument"});
}

TEST_F(TALISODetectionEventsSyncTaskTest, TheCloudConnectorGetsTheExtendedBatch)
{
    connector.version = std::nullopt;
    connector.grpc = true;
    query("INSERT INTO t_alarms VALUES (31, 80, '2026-12-16 10:00:00', 'R', 0x000000000000000000000000000000f1,"
          " NULL, NULL, NULL, 'p', 'u');"
          "INSERT INTO config (name, value) VALUES ('lastExportedAlarmId', '30')");
    catalogue.replace(dbc::sqlStatement<"GET_ALARM_REPORTING_BATCH">(), "SELECT no_such_column FROM t_alarms");
    makeTask()->run();
    ASSERT_EQ(connector.publishedAlarms.size(), 1u);
    EXPECT_TRUE(linesAt(Error).empty());
}

TEST_F(TALISODetectionEventsSyncTaskTest, ResolutionsArePushedWithoutCallerFromTheirOwnPosition)
{
    connector.version = std::nullopt;
    query("INSERT INTO t_actions VALUES"
          " (101, 0x000000000000000000000000000000d1, 1, 70, 0x000000000000000000000000000000c1, 2,"
          "  0x000000000000000000000000000000e1),"
          " (102, NULL, 0, 10, NULL, 1, NULL),"
          " (103, 0x000000000000000000000000000000d3, 0, 30, NULL, 9, NULL);"
          "INSERT INTO config (name, value) VALUES ('lastExportedResolvedEventId', '100')");
    auto task = makeTask();
    task->run();

    ASSERT_EQ(connector.mutedStates.size(), 1u);
    EXPECT_EQ(connector.muteHadCaller, std::vector<bool>{false});
    const auto& states = connector.mutedStates[0];
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(boost::uuids::to_string(states[0].eventUuid), "00000000-0000-0000-0000-0000000000d1");
    EXPECT_TRUE(states[0].muted);
    EXPECT_EQ(states[0].score, 70);
    EXPECT_EQ(boost::uuids::to_string(states[0].sourceUuid), "00000000-0000-0000-0000-0000000000c1");
    EXPECT_EQ(states[0].sourceProductId, (std::int64_t{6} << 32) | 2);
    EXPECT_EQ(boost::uuids::to_string(states[0].userUuid.uuid()), "00000000-0000-0000-0000-0000000000e1");
    EXPECT_EQ(states[1].sourceProductId, 0);
    EXPECT_EQ(config("lastExportedResolvedEventId"), "103\n");
    EXPECT_TRUE(
        log.contains("TALISODetectionEventsSyncTask: Successfully pushed 2 alarms resolution status. It took "));

    // Without alarms the resolutions still go, and a console failure leaves their position.
    log.clear();
    query("INSERT INTO t_actions VALUES (104, 0x000000000000000000000000000000d4, 1, 70, NULL, 1, NULL)");
    connector.onMute = [](const std::vector<taliso::VqToMendrixDetectionEventState>&) {
        return synctest::failed<void>(synctest::consoleError("gone"));
    };
    task->run();
    ASSERT_EQ(linesAt(Error).size(), 1u);
    EXPECT_EQ(linesAt(Error)[0].rfind("TALISODetectionEventsSyncTask: Failed to export alarm resolutions. gone", 0),
              0u);
    EXPECT_EQ(config("lastExportedResolvedEventId"), "103\n");
}

// The interval comes from the settings alone: the areas are fakes that no test scripts.
class TALISODetectionEventsSyncTaskSettingsTest : public synctest::SyncSettingsTest
{
protected:
    std::unique_ptr<console_sync::TALISODetectionEventsSyncTask> makeTask()
    {
        return std::make_unique<console_sync::TALISODetectionEventsSyncTask>(
            log, true, *configuration, &connector,
            [this] {
                return std::make_tuple(std::shared_ptr<da::IConsoleSyncData>(data),
                                       std::shared_ptr<da::IConfigurationData>(settingsData));
            },
            vqtest::realTime());
    }

    std::shared_ptr<vqtest::FakeConsoleSyncData> data = std::make_shared<vqtest::FakeConsoleSyncData>();
    std::shared_ptr<vqtest::FakeConfigurationData> settingsData = std::make_shared<vqtest::FakeConfigurationData>();
};

TEST_F(TALISODetectionEventsSyncTaskSettingsTest, IntervalAcceptsBareMinutes)
{
    struct Case
    {
        const char* ini;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"", 60},
        {"[Server]\nDetectionsSyncInterval=5\n", 300},
        {"[Server]\nDetectionsSyncInterval=30s\n", 30},
    };
    for (const auto& c : cases)
    {
        settings(c.ini);
        EXPECT_EQ(makeTask()->interval().count(), c.seconds * utils::kTicksPerSecond) << c.ini;
    }
}

}  // namespace taliso_detection_events_sync_task_test
