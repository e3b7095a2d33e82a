// A resolve-exclusions task on the running server: stored before the start, it is taken up by the users'
// task manager, re-evaluates the exclusion's rule over the stored events and resolves the detection the
// exclusion now covers, leaving the other open.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/access/IBackgroundTasksData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ImageRule.h"
#include "tests/app/ServerProcess.h"

namespace
{

// Seeds a database by SQL with one computer, two processes, their events and an open alarm for
// each, adds an enabled exclusion and a task that names it, and then starts a server process on
// that database. The fixture supplies the database, directory, certificates and port that the test
// hands to the server. From then on the test only watches from outside, through the task's row,
// the alarms and the server's output. The seeding must come before the start, since the case is a
// task already waiting in the database.
constexpr int kComputer = 501;
constexpr int kExclusion = 40;

// Members are built in the order written, so dir must stay above certificates, which is
// initialised from its path.
class ResolveExclusionsEndToEnd : public ::testing::Test
{
protected:
    std::string value(const std::string& sql) { return servertest::queryValue(data, sql); }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"resolve_e2e"};
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(ResolveExclusionsEndToEnd, AStoredTaskResolvesTheDetectionItsExclusionCoversOnceTheServerRuns)
{
    const int rule = servertest::storeImageRule(data, "cmd", "cmd.exe");
    ASSERT_GT(rule, 0);
    // The task and the alarms refer to the rule by family; COALESCE falls back to the rule's own
    // id when family_id is NULL.
    const std::string family = value(fmt::format("SELECT COALESCE(family_id, id) FROM rules WHERE id = {}", rule));

    // One computer under the root with two cmd processes: "/c dir" (4) and "/c whoami" (6), an event each.
    data.query(fmt::format("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES ({0}, 1, 'pc-{0}', 0)",
                           kComputer));
    data.query(fmt::format("INSERT INTO clients (client_id, removed) VALUES ({}, 0)", kComputer));
    data.query("INSERT INTO modules_file (mfId, mfName) VALUES (1, 'cmd.exe')");
    data.query("INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'windows\\\\system32\\\\')");
    data.query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES "
               "(4, UNHEX(SHA2('4', 256)), 'cmd.exe /c dir'), (6, UNHEX(SHA2('6', 256)), 'cmd.exe /c whoami')");
    // One number serves as process, command line and alarm id, and the event id is 100 more:
    // process 4 has event 104 and alarm 4.
    for (const int process : {4, 6})
    {
        data.query(fmt::format(
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, depth, fileId, "
            "dirId, mountPoint, cmdLineId, p_last_used, integrityLevel) VALUES ({0}, {0}, {0}, {1}, '2026-01-01', "
            "NULL, 1, 0, 1, 1, 0, {0}, '2026-01-01', 8192)",
            process, kComputer));
        data.query(fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES ({}, {}, "
                               "'2026-01-02 03:04:05', 21, {})",
                               100 + process, kComputer, process));
        // The alarms are written directly, so the server has no matching to do first. The columns
        // for resolution are left to their defaults, which the check on alarm 6 relies on.
        data.query(fmt::format("INSERT INTO alarms (id, created, rule_id, family_id, client_id, process_id, event_id) "
                               "VALUES ({0}, UTC_TIMESTAMP(), {1}, {2}, {3}, {0}, {4})",
                               process, rule, family, kComputer, 100 + process));
    }
    // The condition looks for "/c dir" in the command line: 'cmd.exe /c dir' of process 4 contains
    // it, 'cmd.exe /c whoami' of process 6 does not.
    data.query(fmt::format(
        "INSERT INTO exclusions (id, name, xml, enabled) VALUES ({}, 'dir', '<rule><description><name>dir</name>"
        "<category>Test</category></description><actions></actions><definition><process><condition "
        "component=\"ProcessInfo\" property=\"CommandLine\" condition=\"contains\" value=\"/c dir\"/></process>"
        "</definition></rule>', 1)",
        kExclusion));
    data.query(
        fmt::format("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (6, {}, 1)", kExclusion));

    da::ResolveExclusionsTaskInfo task;
    task.name = "resolve dir";
    task.exclusionId = kExclusion;
    // The family must be the one stored in the alarms above.
    task.ruleFamilyIds = {std::stoi(family)};
    const std::optional<std::int32_t> made =
        data.create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
    ASSERT_TRUE(made);
    const std::int32_t id = made.value_or(-1);

    // As a local, the server is destroyed before the fixture's members, so its database and
    // directory outlive it.
    servertest::ServerProcess server(
        {"--wait", "900", "--mockCloud"},
        servertest::serverEnvironment(
            {.folder = dir.path(), .certificate = certificates.serverPkcs12, .agentsPort = agentsPort},
            data.database()),
        dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    const std::string state =
        fmt::format("SELECT state, progress, aux_counter FROM background_tasks WHERE id = {}", id);
    // Polled, because the task runs in the other process. One of the two alarms is covered, hence
    // the expected aux_counter of 1.
    EXPECT_TRUE(vqtest::eventually([&] { return value(state) == "3\t100\t1"; })) << value(state) << server.output();
    EXPECT_EQ(value("SELECT resolved, status, resolve_task_id FROM alarms WHERE id = 4"), fmt::format("1\t2\t{}", id));
    // COALESCE turns a NULL task id into 0, so an untouched alarm reads as three zeros.
    EXPECT_EQ(value("SELECT resolved, status, COALESCE(resolve_task_id, 0) FROM alarms WHERE id = 6"), "0\t0\t0");
    EXPECT_TRUE(server.waitForOutput(fmt::format("Resolve exclusion task (ID: {}) finished in", id)))
        << server.output();

    // An orderly exit on SIGTERM with code 0 is part of what is tested.
    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
}

}  // namespace
