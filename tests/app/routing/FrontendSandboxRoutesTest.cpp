// Submitting an executable to the cloud sandbox, as the application wires it: the real remediations manager
// over the test world's database and groups, and the real agents' control channel on an I/O service the test
// runs by hand, so that an agent's status poll shows the job the route queued. Module 701 (SHA-256 only) was
// seen on pc-sales (Sales) and pc-lab (Lab); process 9400 ran it on pc-lab.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/remediations/RemediationsManager.h"
#include "app/application/ConsoleRemediationTasks.h"
#include "app/routing/RemediationRunner.h"
#include "common/utils/SystemTimeSource.h"
#include "support/LocalTlsFiles.h"
#include "support/TempDir.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/common/http/PeerProcess.h"
#include "web/auth/AccessRights.h"

namespace
{

const std::string kSandboxSha256 = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";

class FrontendSandboxRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendSandboxRoutes()
    {
        // alice may submit files from every computer; bob from none.
        world.rights.users[world.alice].groupsOfRight[{web::consoleRightId(0x7004, 0x2039), taliso::AccessType::Use}] =
            world.rights.users[world.alice].visibleGroups;
        world.database.query(
            "DELETE FROM action_history;"
            "INSERT INTO modules (moduleId, sha1, sha256, sandvaultState) VALUES (701, NULL, UNHEX('" +
            kSandboxSha256 +
            "'), 2), (702, UNHEX(REPEAT('22', 20)), NULL, 2);"
            "INSERT INTO module_paths (pathId, moduleId, mdId, mfId, mountPoint) VALUES (1, 701, 0, 0, 0);"
            "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (701, 200, 1), (701, 100, 1);"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES (1, "
            "UNHEX(SHA2('x', 256)), 'tool.exe \"C:\\\\In Dir\\\\a.txt\"');"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
            "processId) VALUES (10, 701, 200, '2026-12-01', 0, 1, '2026-12-01', 9400), (11, 701, 100, "
            "'2026-12-01', 0, 1, '2026-12-01', 9401);"
            "UPDATE modules SET sandvaultSentOn = '2026-11-01 00:00:00' WHERE moduleId = 701");
        machines.add(200, "pc-lab");
        machines.add(100, "pc-sales");
        manager.setControlHandler(&channel);
        drain();

        web::FrontendConsoleServices services = baseServices();
        services.remediations = &runner;
        rebind(services);
    }

    ~FrontendSandboxRoutes() override { manager.setControlHandler(nullptr); }

    void drain()
    {
        io.restart();
        io.poll();
    }

    std::shared_ptr<agentstest::FakeConnection> poll(const std::string& machine)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<agentstest::FakeConnection>();
        const std::string body = "{}";
        channel.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        drain();
        return connection;
    }

    std::string sql(const std::string& text) { return world.database.query(text); }

    // "object second type status" of the submission records the route stored.
    std::string submissionRecords()
    {
        return sql("SELECT object_id, second_id, object_type, status FROM action_history WHERE operation = 51 "
                   "ORDER BY id");
    }

    agentstest::FakeMachines machines;
    boost::asio::io_context io;
    utils::SystemTimeSource channelTime;
    control_channel::ControlHandler channel{io, world.database.log, nullptr, &machines, nullptr, nullptr, channelTime};
    application::ConsoleRemediationTasks consoleTasks{nullptr};
    remediations::RemediationsManager manager{
        remediationstest::servicesOf(world.database.log, world.database, world.tree, &consoleTasks, nullptr)};
    application::RemediationRunner runner{manager};
};

TEST_F(FrontendSandboxRoutes, TheAgentsGetTheJobWithTheProcessCommandLine)
{
    const auto reply = send("POST", "/FRONTEND/SUBMITTOSANDVAULT", R"({"moduleId": 701, "processId": 9400})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const auto lab = poll("pc-lab");
    ASSERT_EQ(lab->status(), 200);
    const std::string job = lab->body();
    EXPECT_NE(job.find("\"submitToSandvault\""), std::string::npos) << job;
    EXPECT_NE(job.find(R"("sha1":"","sha256":")" + kSandboxSha256 + "\""), std::string::npos) << job;
    EXPECT_NE(job.find(R"("commandLine":"tool.exe \"C:\\In Dir\\a.txt\"")"), std::string::npos) << job;
    EXPECT_NE(job.find(R"("moduleId":701)"), std::string::npos) << job;

    EXPECT_EQ(sql("SELECT sandvaultState, sandvaultSentOn IS NULL FROM modules WHERE moduleId = 701"), "0\t1\n");
    EXPECT_EQ(submissionRecords(), "701\t10\t0\t0\n");
    EXPECT_TRUE(auditStore.records().empty()) << "the route's record is the only one";
    EXPECT_TRUE(world.database.log.contains("Submitting file to Sandvault by hash: sha1: \"\", sha256: \"" +
                                            kSandboxSha256 + "\", computers: [100, 200]"));
}

TEST_F(FrontendSandboxRoutes, ARefusedSubmissionKeepsTheModulesSandboxState)
{
    // Without the agents' channel the remediation cannot queue anything.
    manager.setControlHandler(nullptr);
    EXPECT_EQ(send("POST", "/FRONTEND/SUBMITTOSANDVAULT", R"({"moduleId": 701})").status(), 400);
    EXPECT_EQ(sql("SELECT sandvaultState, sandvaultSentOn FROM modules WHERE moduleId = 701"),
              "2\t2026-11-01 00:00:00\n");
    EXPECT_EQ(submissionRecords(), "701\t10\t0\t2\n");
}

TEST_F(FrontendSandboxRoutes, NothingIsSubmittedForWhatTheCallerMayNotUseOrTheServerDoesNotKnow)
{
    struct Case
    {
        const char* what;
        const char* body;
        const char* user;
        int status;
    };
    for (const Case& c : {
             Case{"empty body", "", webtest::aliceUuid, 400},
             Case{"no module", R"({"processId": 9400})", webtest::aliceUuid, 400},
             Case{"a module id that is text", R"({"moduleId": "701"})", webtest::aliceUuid, 400},
             Case{"unknown module", R"({"moduleId": 799})", webtest::aliceUuid, 404},
             Case{"unknown process", R"({"moduleId": 701, "processId": 1})", webtest::aliceUuid, 404},
             Case{"a module seen nowhere", R"({"moduleId": 702})", webtest::aliceUuid, 404},
             Case{"no computer bob may use", R"({"moduleId": 701})", webtest::bobUuid, 403},
             Case{"a process bob may not see", R"({"moduleId": 701, "processId": 9401})", webtest::bobUuid, 403},
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send("POST", "/FRONTEND/SUBMITTOSANDVAULT", c.body, c.user).status(), c.status);
    }
    EXPECT_EQ(submissionRecords(), "");
    EXPECT_EQ(sql("SELECT sandvaultState FROM modules WHERE moduleId = 701"), "2\n");
    EXPECT_FALSE(poll("pc-lab")->isReplied());
}

std::string sandboxServiceReply(const std::string& status, const std::string& body)
{
    const std::string reply = "HTTP/1.1 " + status +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
    return "{\"read\": \"request\", \"send\": " + vqtest::jsonText(reply) + "}";
}

TEST_F(FrontendSandboxRoutes, TheUsageReportIsTheServicesApiLogs)
{
    const std::string path = "/FRONTEND/GETSANDVAULTAPIUSAGEREPORT?hash=" + kSandboxSha256 + "&key=k%26e%3Dy%20z";
    EXPECT_EQ(send("GET", path).status(), 500) << "no service address";

    vqtest::TempDir dir{"vq-sandbox-service"};
    vqtest::LocalTlsFiles tls{dir.path()};
    vqtest::PeerProcess service(
        "[" +
            sandboxServiceReply("200 OK",
                                R"({"replication_report": {"apilogs": [{"api": "CreateFileW", "count": 3}]}})") +
            "," + sandboxServiceReply("200 OK", R"({"replication_report": {"summary": 1}})") + "," +
            sandboxServiceReply("200 OK", "<html>not json</html>") + "," + sandboxServiceReply("404 Not Found", "{}") +
            "," + sandboxServiceReply("408 Request Timeout", "{}") + "," +
            sandboxServiceReply("503 Service Unavailable", "{}") + "]",
        &tls);
    std::ofstream(dir.path() / "VqServer.ini")
        << "[Server]\nDyvaultServerAddress=localhost\nDyvaultServerPort=" << service.port()
        << "\nDyvaultTrustedCertificates=" << tls.ca() << "\n";
    utils::ConfigurationManager configuration(world.database.log, dir.path() / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    rebind(baseServices(&configuration));

    const auto report = send("GET", path);
    ASSERT_EQ(report.status(), 200) << report.body();
    EXPECT_EQ(utils::JsonValue::writeShared(utils::JsonValue::parseTextDefault(report.body())),
              R"([{"api":"CreateFileW","count":3}])");
    // The key reaches the service as one value of its own, and no log.
    const auto requests = service.records();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes.substr(0, requests[0].bytes.find("\r\n")),
              "GET /details?hash=" + kSandboxSha256 + "&key=k%26e%3Dy%20z&lang=en_US&raw=1 HTTP/1.1");
    EXPECT_FALSE(world.database.log.contains("k&e=y z"));
    EXPECT_FALSE(world.database.log.contains("k%26e"));

    for (const int status : {204, 204, 404, 500, 400})
        EXPECT_EQ(send("GET", path).status(), status);
    rebind(baseServices());
}

TEST_F(FrontendSandboxRoutes, ASubmissionGoesToTheFirst200ComputersThatSawTheModule)
{
    std::string seen;
    for (int id = 1000; id < 1250; ++id)
    {
        auto computer =
            gridcaptest::makeGridCapNode(id, u"pc", fmt::format("c2000000-0000-0000-0000-{:012}", id).c_str(), false);
        vqtest::FakeTreeNode::link(world.sales, computer);
        world.tree.nodes[id] = computer;
        seen += fmt::format("{}(703, {}, 1)", seen.empty() ? "" : ", ", id);
    }
    sql("INSERT INTO modules (moduleId, sha1) VALUES (703, UNHEX(REPEAT('33', 20)));"
        "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES " +
        seen);

    ASSERT_EQ(send("POST", "/FRONTEND/SUBMITTOSANDVAULT", R"({"moduleId": 703})").status(), 200);
    std::string first200;
    for (int id = 1000; id < 1200; ++id)
        first200 += fmt::format("{}{}", first200.empty() ? "" : ", ", id);
    EXPECT_TRUE(world.database.log.contains("computers: [" + first200 + "]"));
}

}  // namespace
