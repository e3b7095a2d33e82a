// A rule matching task on the running server: stored before the start, it is taken up by the users' task
// manager, evaluates its rule over the stored events of its window and stores one alarm per matching process.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "db/access/IBackgroundTasksData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ImageRule.h"
#include "tests/app/ServerProcess.h"

namespace rule_matching_end_to_end_test
{

// Seeds a database with processes and events but no alarms, stores a task with a rule, a group and
// a date window, and starts a server process on that database. The test then polls the task's row
// until the counters settle and reads back the alarms that carry the task's id as their origin.
// The seeded rows differ in image name and event date, so a wrong rule evaluation and a wrong
// window would each change the set of processes found.
constexpr int kComputer = 501;

// The path of dir is needed to build certificates, so their order of declaration matters.
class RuleMatchingEndToEnd : public ::testing::Test
{
protected:
    std::string value(const std::string& sql) { return servertest::queryValue(data, sql); }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"rulematch_e2e"};
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(RuleMatchingEndToEnd, AStoredTaskStoresTheAlarmsOfItsRuleOnceTheServerRuns)
{
    const int rule = servertest::storeImageRule(data, "cmd", "cmd.exe");
    ASSERT_GT(rule, 0);

    // One computer under the root: two cmd processes (4, 6) and a notepad (8), two events each, and a cmd
    // whose events are outside the task's window (10).
    data.query(fmt::format("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES ({0}, 1, 'pc-{0}', 0)",
                           kComputer));
    data.query(fmt::format("INSERT INTO clients (client_id, removed) VALUES ({}, 0)", kComputer));
    data.query("INSERT INTO modules_file (mfId, mfName) VALUES (1, 'cmd.exe'), (2, 'notepad.exe')");
    data.query("INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'windows\\\\system32\\\\')");
    // Process id, file id and day of January: file 1 is cmd.exe and 2 is notepad.exe. Process 8
    // fails on its image, process 10 on its date alone.
    for (const auto& [process, file, day] :
         std::vector<std::tuple<int, int, std::string>>{{4, 1, "02"}, {6, 1, "02"}, {8, 2, "02"}, {10, 1, "20"}})
    {
        data.query(fmt::format("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES ({0}, "
                               "UNHEX(SHA2('{0}', 256)), 'process {0}')",
                               process));
        // The start date is the same for the four processes, so process 10 can be told apart only
        // by the timestamps of its events.
        data.query(fmt::format(
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, depth, fileId, "
            "dirId, mountPoint, cmdLineId, p_last_used, integrityLevel) VALUES ({0}, {0}, {0}, {1}, '2026-01-01', "
            "NULL, 1, 0, {2}, 1, 0, {0}, '2026-01-01', 8192)",
            process, kComputer, file));
        // Two events per process, with ids that cannot collide: process 4 gets 104 and 204,
        // process 10 gets 110 and 210.
        for (const int event : {100, 200})
            data.query(fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES ({}, {}, "
                                   "'2026-01-{} 03:04:05', 21, {})",
                                   event + process, kComputer, day, process));
    }

    da::RuleMatchingTaskInfo task;
    task.name = "cmd in early January";
    task.rules = {rule};
    task.groupId = 1;
    // Far above the two alarms expected, so the limit does not shape the result.
    task.maxAlarms = 100;
    task.fromDate = std::tm{.tm_mday = 1, .tm_mon = 0, .tm_year = 126};
    task.toDate = std::tm{.tm_mday = 10, .tm_mon = 0, .tm_year = 126};
    const std::optional<std::int32_t> made =
        data.create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
    ASSERT_TRUE(made);
    const std::int32_t id = made.value_or(-1);

    servertest::ServerProcess server(
        {"--wait", "900", "--mockCloud"},
        servertest::serverEnvironment(
            {.folder = dir.path(), .certificate = certificates.serverPkcs12, .agentsPort = agentsPort},
            data.database()),
        dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    const std::string state =
        fmt::format("SELECT state, progress, alarms_raised, total_alarms FROM background_tasks WHERE id = {}", id);
    // Four events match, two each for processes 4 and 6, yet two alarms are expected.
    EXPECT_TRUE(vqtest::eventually([&] { return value(state) == "3\t100\t2\t2"; })) << value(state) << server.output();
    // GROUP_CONCAT lists one entry per alarm, so an alarm per event would read "4,4,6,6" and fail.
    // MIN reduces the rule and the computer to one value for the single result row.
    EXPECT_EQ(value(fmt::format("SELECT GROUP_CONCAT(process_id ORDER BY process_id), MIN(rule_id), MIN(client_id) "
                                "FROM alarms WHERE origin = {}",
                                id)),
              fmt::format("4,6\t{}\t{}", rule, kComputer));
    // The log line is awaited separately from the row, since the two need not appear at the same
    // moment.
    EXPECT_TRUE(server.waitForOutput(fmt::format("Rule matching task (ID: {}) finished in", id))) << server.output();

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
}

}  // namespace rule_matching_end_to_end_test
