// The public REST API of the running server driven by a python script as a script writer would use it:
// log in, fetch a process tree, add and delete an incident comment, and a user without the incident rights
// refused on each write. The processes and the incident are rows of the server's database.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"
#include "web/auth/IniUserPassword.h"

namespace
{

using servertest::ServerProcess;

constexpr const char* kRootProcess = "10000000011";
constexpr const char* kProcess = "10000000012";
constexpr const char* kChildProcess = "10000000013";
constexpr const char* kIncident = "7";

class PublicApiIncidentsEndToEnd : public ::testing::Test
{
protected:
    PublicApiIncidentsEndToEnd() : certificates(dir.path() / "certificates")
    {
        // A computer of the root group, three generations of its processes with a detection on the middle
        // one, and an incident of the root group.
        data.query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES (100, 1, "
                   "'pc-e2e', UNHEX('C1000000000000000000000000000100'), 0, 0);"
                   "INSERT INTO clients (client_id) VALUES (100);"
                   "INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('AB', 20)), NULL);"
                   "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
                   " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');"
                   "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'cmd.exe');");
        for (const auto& [process, parent] : std::vector<std::pair<std::string, std::string>>{
                 {kRootProcess, "0"}, {kProcess, kRootProcess}, {kChildProcess, kProcess}})
            data.query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId,"
                       " fileId, status, depth, cmdLineId, p_last_used) VALUES (" +
                       process + ", 4242, 7, 100, '2026-12-01 10:00:00', " + parent +
                       ", 0, 11, 1, 1, 5, '2026-12-01')");
        data.query("INSERT INTO alarms (id, created, process_id, client_id, event_id, severity, is_global) VALUES"
                   " (1, '2026-12-01 10:00:00', " +
                   std::string(kProcess) +
                   ", 100, 1, 80, 1);"
                   "INSERT INTO incidents (id, created, name, status, group_id, severity, description) VALUES (" +
                   kIncident + ", '2026-12-01 11:00:00', 'Seen on pc-e2e', 0, 1, 1, 'seeded');");
    }

    std::vector<std::string> environment() const
    {
        std::vector<std::string> result = {
            "VQ_DATA_DIR=" + (dir.path() / "data").string(),
            "VQ_Service_UnitDirectory=" + (dir.path() / "units").string(),
            "VQ_Server_LogToFile=0",
            "VQ_Server_LoggingLevel=0",
            "VQ_Server_TalisoUsers=false",
            "VQ_Server_TalisoGroups=false",
            "VQ_Server_TalisoLogs=false",
            "VQ_Server_PortForWeb=" + std::to_string(plainPort),
            "VQ_Server_PortForSecureWeb=" + std::to_string(consolePort),
            "VQ_Server_CertificateFileForWeb=" + certificates.serverPkcs12,
            "VQ_Server_CertificatePasswordForWeb=secret",
            "VQ_Server_PortForAgents=" + std::to_string(agentsPort),
            "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
            "VQ_Server_CertificatePasswordForAgents=secret",
            // alice administers the product; dave has the rights of a user without a role (use it, read).
            "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
            "VQ_MockUsers_dave=" + web::IniUserPassword::derive("dave-password", 1000) +
                ", 44444444-8888-7777-6666-555555555555",
        };
        for (const std::string& entry : servertest::databaseEnvironment(data.database()))
            result.push_back(entry);
        return result;
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"pubinc"};
    httptest::TestCertificates certificates;
    std::uint16_t plainPort = vqtest::freeLocalPort();
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(PublicApiIncidentsEndToEnd, AScriptFetchesATreeAndCommentsOnAnIncident)
{
    ServerProcess server(std::vector<std::string>{"--wait", "900", "--mockCloud"}, environment(),
                         dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    const std::string output = servertest::shell(
        "/usr/bin/python3 " + std::string(VQ_SOURCE_DIR) + "/tests/app/publicapi/public_api_incidents_client.py " +
        std::to_string(consolePort) + " " + (dir.path() / "certificates" / "server.pem").string() + " " + kProcess +
        " " + kRootProcess + " " + kIncident + " 2>&1");
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server.output();
    // The comment's addition and deletion are recorded for alice; dave's refusals as forbidden.
    EXPECT_EQ(data.query("SELECT operation FROM action_history WHERE object_type = 13 AND operation IN (110, 112)"
                         " ORDER BY id"),
              "110\n112\n");
    EXPECT_NE(data.query("SELECT COUNT(*) FROM action_history WHERE object_type = 13 AND status = 1"), "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM comments"), "0\n");
    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0) << server.output();
}

}  // namespace
