// The process tree and incident comment steps of the public API on the running server, driven by
// public_api_incidents.py: fetch a process tree through both versions, by id and by UUID, add and delete an
// incident comment, and a user without the incident rights refused on each write. The processes and the incident
// are rows of the server's database.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/app/publicapi/PublicApiEndToEndFixture.h"

namespace
{

constexpr const char* kRootProcess = "10000000011";
constexpr const char* kProcess = "10000000012";
constexpr const char* kChildProcess = "10000000013";
constexpr const char* kIncident = "7";
// The derived UUID of process 10000000012, and the detection's own UUID.
constexpr const char* kProcessUuid = "0ce40b54-0200-4000-8000-040000000000";
constexpr const char* kDetectionUuid = "d0000000-0000-4000-8000-000000000001";

class PublicApiIncidentsEndToEnd : public publicapie2e::PublicApiEndToEndFixture
{
protected:
    PublicApiIncidentsEndToEnd()
    {
        // Three generations of processes on sales-pc with a detection on the middle one, and an incident of
        // Sales.
        data.query("INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('AB', 20)), NULL);"
                   "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
                   " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');"
                   "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'cmd.exe');");
        // Each with a system process id of its own, so that each has a Kelvo identity of its own.
        for (const auto& [process, parent, pid] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {kRootProcess, "0", "4241"}, {kProcess, kRootProcess, "4242"}, {kChildProcess, kProcess, "4243"}})
            data.query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId,"
                       " fileId, status, depth, cmdLineId, p_last_used) VALUES (" +
                       process + ", " + pid + ", 7, 500, '2026-12-01 10:00:00', " + parent +
                       ", 0, 11, 1, 1, 5, '2026-12-01')");
        data.query("INSERT INTO alarms (id, created, process_id, client_id, event_id, severity, is_global, uuid) VALUES"
                   " (1, '2026-12-01 10:00:00', " +
                   std::string(kProcess) +
                   ", 500, 1, 80, 1, UNHEX('d0000000000040008000000000000001'));"
                   "INSERT INTO incidents (id, created, name, status, group_id, severity, description) VALUES (" +
                   kIncident + ", '2026-12-01 11:00:00', 'Seen on sales-pc', 0, 50, 1, 'seeded');");
    }
};

TEST_F(PublicApiIncidentsEndToEnd, AScriptFetchesATreeAndCommentsOnAnIncident)
{
    ASSERT_TRUE(startServer());
    const std::string output =
        runScript("public_api_incidents.py", std::string(kProcess) + " " + kRootProcess + " " + kIncident + " " +
                                                 kProcessUuid + " " + kDetectionUuid);
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();
    // The comment's addition and deletion are recorded for alice; dave's refusals as forbidden.
    EXPECT_EQ(data.query("SELECT operation FROM action_history WHERE object_type = 13 AND operation IN (110, 112)"
                         " ORDER BY id"),
              "110\n112\n");
    EXPECT_NE(data.query("SELECT COUNT(*) FROM action_history WHERE object_type = 13 AND status = 1"), "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM comments"), "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM incidents"), "1\n");
    // The graph keeps the process node and the detection its edge brought; the edge and the extra node went.
    EXPECT_EQ(data.query("SELECT objectType, objectId FROM incidents_objects WHERE incidentId = 7 ORDER BY objectType"),
              std::string("1\t1\n4\t") + kProcess + "\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM incident_edges"), "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM incident_extra_nodes"), "0\n");
    stopServer();
}

}  // namespace
