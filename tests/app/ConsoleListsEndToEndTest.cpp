// The web console as an analyst meets it on the running server: an agent's uploads are stored and raise an
// alarm; the analyst logs in over HTTPS and the console's first calls show the groups, the computer, its
// processes and the alarm; resolving the alarm shows in the next list; a user whose group is another one sees
// none of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ImageRule.h"
#include "tests/app/ServerProcess.h"

namespace
{

using vqtest::eventually;

// The rows of a grid reply.
std::vector<utils::JsonValuePtr> entitiesOf(const httptest::RawReply& reply)
{
    const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(reply.body());
    const utils::JsonValuePtr entities =
        document && document->isObject() ? document->asObject().find("entities") : nullptr;
    return entities && entities->isArray() ? entities->asArray().elements() : std::vector<utils::JsonValuePtr>{};
}

class ConsoleListsEndToEnd : public ::testing::Test
{
protected:
    ConsoleListsEndToEnd() : certificates(dir.path() / "certificates") {}

    std::vector<std::string> environment() const
    {
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .secureWebPort = consolePort,
                                                                         .agentsPort = agentsPort},
                                                                        data.database());
        result.insert(result.end(),
                      {
                          "VQ_Server_RulesChangeCheckInterval=1s",
                          // alice administers the whole tree; bob's group is Lab, where no computer is.
                          "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                          "VQ_MockUsers_bob=bob-password, 99999999-8888-7777-6666-555555555555, admin, Lab",
                      });
        return result;
    }

    httptest::RawReply call(const std::string& method, const std::string& path, const std::string& body,
                            const std::string& token)
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\nConnection: close\r\n", method, path);
        if (!token.empty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(consolePort, request, true);
    }

    std::string login(const std::string& user, const std::string& password)
    {
        const auto reply = call("POST", "/FRONTEND/LOGIN",
                                fmt::format(R"({{"username": "{}", "password": "{}"}})", user, password), "");
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        return reply.header("X-Security-Token").value_or("");
    }

    int upload(const std::string& computer, const std::string& body)
    {
        const std::string request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Length: {}\r\n\r\n",
                                                computer, body.size()) +
                                    body;
        return httptest::roundTrip(agentsPort, request, true).status();
    }

    // An upload sent again while the server answers 503, as an agent does: the last status.
    int uploadAsAgent(const std::string& computer, const std::string& body)
    {
        return servertest::resendWhileUnavailable([&] { return upload(computer, body); }, std::chrono::minutes(1));
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"console_lists"};
    httptest::TestCertificates certificates;
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(ConsoleListsEndToEnd, UploadedComputerProcessesAndAlarmThroughTheConsolesFirstCalls)
{
    // The groups and the computer are known before the server starts, as after an earlier session.
    data.query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES "
               "(50, 1, 'Sales', UNHEX('a2000000000000000000000000000050'), 1, 0), "
               "(60, 1, 'Lab', UNHEX('a2000000000000000000000000000060'), 1, 0), "
               "(500, 50, 'sales-pc', NULL, 0, 0); INSERT INTO clients (client_id) VALUES (500)");
    ASSERT_GT(servertest::storeImageRule(data, "console e2e", "flagged.exe"), 0);
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment(), dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    const std::int64_t startedAt = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    ASSERT_EQ(uploadAsAgent("sales-pc", vqtest::processWithFileBundle(4242, startedAt, "flagged.exe")), 200)
        << server.output();
    ASSERT_TRUE(eventually([&] { return data.query("SELECT COUNT(*) FROM alarms") == "1\n"; })) << server.output();

    const std::string alice = login("alice", "alice-password");
    const std::string bob = login("bob", "bob-password");
    ASSERT_FALSE(alice.empty());
    ASSERT_FALSE(bob.empty());

    const auto user = call("GET", "/FRONTEND/USERINFO", "", alice);
    EXPECT_EQ(user.status(), 200) << user.bytes;

    const auto tree = call("GET", "/FRONTEND/GROUPSTREE/0", "", alice);
    ASSERT_EQ(tree.status(), 200) << tree.bytes;
    EXPECT_NE(tree.body().find("Sales"), std::string::npos) << tree.body();
    const auto bobTree = call("GET", "/FRONTEND/GROUPSTREE/0", "", bob);
    ASSERT_EQ(bobTree.status(), 200) << bobTree.bytes;
    EXPECT_EQ(bobTree.body().find("Sales"), std::string::npos) << bobTree.body();

    const std::string subgroups = R"({"localFilters": {"subgroups": true}})";
    const auto machines = call("POST", "/FRONTEND/MACHINES/0/0", subgroups, alice);
    ASSERT_EQ(machines.status(), 200) << machines.bytes;
    EXPECT_NE(machines.body().find("sales-pc"), std::string::npos) << machines.body();
    const auto bobMachines = call("POST", "/FRONTEND/MACHINES/0/0", subgroups, bob);
    ASSERT_EQ(bobMachines.status(), 200) << bobMachines.bytes;
    EXPECT_EQ(bobMachines.body().find("sales-pc"), std::string::npos) << bobMachines.body();

    const auto processes = call("POST", "/FRONTEND/PROCESSES/0", "{}", alice);
    ASSERT_EQ(processes.status(), 200) << processes.bytes;
    EXPECT_NE(processes.body().find("\"pid\": 4242"), std::string::npos) << processes.body();
    // The image name comes from the module tokens the writer stored with the process.
    EXPECT_NE(processes.body().find("flagged.exe"), std::string::npos) << processes.body();
    const auto bobProcesses = call("POST", "/FRONTEND/PROCESSES/0", "{}", bob);
    ASSERT_EQ(bobProcesses.status(), 200) << bobProcesses.bytes;
    EXPECT_EQ(bobProcesses.body().find("\"pid\": 4242"), std::string::npos) << bobProcesses.body();

    const std::string fields = R"({"frontendFields": ["id", "resolved", "processName"]})";
    const auto alarms = call("POST", "/FRONTEND/ALARMS/0", fields, alice);
    ASSERT_EQ(alarms.status(), 200) << alarms.bytes;
    const std::vector<utils::JsonValuePtr> rows = entitiesOf(alarms);
    ASSERT_EQ(rows.size(), 1u) << alarms.body();
    const std::int64_t alarmId = rows.front()->asObject().find("id")->asInt();
    EXPECT_EQ(utils::JsonValue::writeShared(rows.front()->asObject().find("resolved")), "false");
    EXPECT_EQ(utils::JsonValue::writeShared(rows.front()->asObject().find("processName")), "\"flagged.exe\"");
    // The alarm's page shows the event that raised it as the events page renders it.
    const auto detail = call("GET", fmt::format("/FRONTEND/ALARM/{}", alarmId), "", alice);
    ASSERT_EQ(detail.status(), 200) << detail.bytes;
    const utils::JsonValuePtr event = utils::JsonValue::parseTextDefault(detail.body())->asObject().find("event");
    ASSERT_TRUE(event && event->isObject()) << detail.body();
    const std::string storedEvent = data.query(fmt::format("SELECT event_id FROM alarms WHERE id = {}", alarmId));
    EXPECT_EQ(std::to_string(event->asObject().find("id")->asInt()) + "\n", storedEvent) << detail.body();
    EXPECT_NE(utils::JsonValue::writeShared(event).find("flagged.exe"), std::string::npos) << detail.body();
    const auto count = call("POST", "/FRONTEND/ALARMS/COUNT", "{}", alice);
    EXPECT_EQ(count.status(), 200) << count.bytes;
    EXPECT_TRUE(entitiesOf(call("POST", "/FRONTEND/ALARMS/0", fields, bob)).empty());
    for (const char* dashboard : {"/FRONTEND/DASHBOARD/ALARMS/RULES", "/FRONTEND/DASHBOARD/COMPUTERS/STATUS"})
    {
        const auto reply = call("POST", dashboard, "{}", alice);
        EXPECT_EQ(reply.status(), 200) << dashboard << " " << reply.bytes;
    }

    // bob may resolve alarms, but not this one: it is not his group's.
    const std::string selection =
        fmt::format(R"({{"selection": [{{"column": "id", "uniqueIds": [{}], "selectAll": false}}]}})", alarmId);
    EXPECT_NE(call("POST", "/FRONTEND/ALARMS/RESOLVED", selection, bob).status(), 200);
    const auto resolved = call("POST", "/FRONTEND/ALARMS/RESOLVED", selection, alice);
    ASSERT_EQ(resolved.status(), 200) << resolved.bytes;
    const std::vector<utils::JsonValuePtr> after = entitiesOf(call("POST", "/FRONTEND/ALARMS/0", fields, alice));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(utils::JsonValue::writeShared(after.front()->asObject().find("resolved")), "true");
}

}  // namespace
