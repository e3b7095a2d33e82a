// The web console handler's own routes on the running server: a console user logs in on the console's
// listener and reaches them with the rights of the user's role; "/agents" answers without a login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

// Starts a real server for each test and calls the console's routes over HTTP, comparing status
// codes and parts of the JSON replies between users. A test prepares its settings and rows first,
// starts the server, waits for its start message, logs users in and passes their tokens to call.
// Throughout, 401 stands for a request without a login and 403 for a user without the right. The
// server is a local of each test, so it goes before the fixture's folder and database do. Each
// test ends it with SIGTERM and expects a result of 0.
class FrontendConsoleEndToEnd : public ::testing::Test
{
protected:
    // Leaving out the token makes the request one without a login, which is how the 401 cases are
    // written.
    httptest::RawReply call(const std::string& method, const std::string& path, const std::string& body = "",
                            const std::string& token = "")
    {
        return servertest::consoleCall(webPort, method, path, body, token);
    }

    // Gives the session token for later calls. The tests treat an empty one as a failed login and
    // stop there.
    std::string login(const std::string& user, const std::string& password)
    {
        return servertest::consoleLogin(webPort, user, password);
    }

    // The running server's settings: the console's listener on plain HTTP, three mock users (alice plain,
    // bob regular, carol admin) and the test database.
    std::vector<std::string> serverEnvironment()
    {
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .webPort = webPort,
                                                                              .agentsPort = agentsPort},
                                                                             data.database());
        // Each value is a password, an id and an optional role; alice has none. Carol's id is used
        // again by the migration test to give her a further right.
        environment.insert(environment.end(),
                           {"VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555",
                            "VQ_MockUsers_bob=bob-password, 99999999-8888-7777-6666-555555555555, regular",
                            "VQ_MockUsers_carol=carol-password, 55555555-2222-3333-4444-555555555555, admin"});
        return environment;
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"frontend_e2e"};
    // Uses dir, so it must stay declared after it.
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    std::uint16_t webPort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(FrontendConsoleEndToEnd, RoutesAnswerWithTheRightsOfTheUsersRole)
{
    const std::vector<std::string> environment = serverEnvironment();
    // Stored before the server starts. The webhook's secret is a marker searched for in replies
    // and the log, and rule 7 is the one the diagnostic task is asked for.
    data.query("INSERT INTO webhooks (address, port, status_address, status_port, webhook_id) VALUES "
               "('hooks.example', 443, 'hooks.example', 444, 'stored-hook-secret');"
               "INSERT INTO rules (id, family_id, xml) VALUES (7, 7, '<rule/>')");
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    const auto agents = call("GET", "/agents");
    EXPECT_EQ(agents.status(), 200) << agents.bytes;
    // No computer has registered with this server, so the count is 0.
    EXPECT_NE(agents.body().find("\"count\": 0"), std::string::npos) << agents.body();

    const std::string alice = login("alice", "alice-password");
    const std::string bob = login("bob", "bob-password");
    const std::string carol = login("carol", "carol-password");
    // Checked before any rights, because a missing token would confuse a failed login with a
    // refused right.
    ASSERT_FALSE(alice.empty() || bob.empty() || carol.empty());

    const auto user = call("GET", "/FRONTEND/USERINFO", "", alice);
    EXPECT_EQ(user.status(), 200) << user.bytes;
    EXPECT_NE(user.body().find("\"username\": \"alice\""), std::string::npos) << user.body();
    // The same route without a token: 401, not 403.
    EXPECT_EQ(call("GET", "/FRONTEND/USERINFO").status(), 401);

    // Only a user who may change the server's settings sees the receivers, and never their secret.
    EXPECT_EQ(call("GET", "/FRONTEND/WEBHOOKS", "", alice).status(), 403);
    EXPECT_EQ(call("GET", "/FRONTEND/WEBHOOKS", "", bob).status(), 403);
    // Switching a receiver off is guarded like the list, so bob is refused here too.
    EXPECT_EQ(call("GET", "/FRONTEND/WEBHOOK/1/DISABLE", "", bob).status(), 403);
    const auto receivers = call("GET", "/FRONTEND/WEBHOOKS", "", carol);
    EXPECT_EQ(receivers.status(), 200) << receivers.bytes;
    // The field stays in the reply with null in place of the stored value.
    EXPECT_NE(receivers.body().find("\"secret\": null"), std::string::npos) << receivers.body();
    // Searches the whole raw reply, headers included, not just the body.
    EXPECT_EQ(receivers.bytes.find("stored-hook-secret"), std::string::npos);

    // Diagnostic tasks need the rules right, which bob's role holds and alice's does not.
    EXPECT_EQ(call("POST", "/FRONTEND/DIAGNOSTICINFO", R"({"ruleId": 7})", alice).status(), 403);
    // Bob's request creates the task that the next call reads back as active; alice's refused one
    // must come first to show that her 403 does not depend on an existing task.
    EXPECT_EQ(call("POST", "/FRONTEND/DIAGNOSTICINFO", R"({"ruleId": 7})", bob).status(), 200);
    const auto task = call("GET", "/FRONTEND/RULE/7/DIAGNOSTICINFOTASK", "", bob);
    EXPECT_EQ(task.status(), 200) << task.bytes;
    EXPECT_NE(task.body().find("\"isActive\": true"), std::string::npos) << task.body();

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
    // Read after the server has ended, so lines written during shutdown are covered as well.
    EXPECT_EQ(server.output().find("stored-hook-secret"), std::string::npos);
}

TEST_F(FrontendConsoleEndToEnd, AboutActionHistoryHeartbeatAndStatisticsAnswerOnTheRunningServer)
{
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, serverEnvironment(), dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    const std::string alice = login("alice", "alice-password");
    ASSERT_FALSE(alice.empty());

    // The shipped data and resource modules run on the framework, named by the resource module's texts.
    const auto about = call("GET", "/FRONTEND/ABOUT", "", alice);
    EXPECT_EQ(about.status(), 200) << about.bytes;
    // The match ends at the value's opening quote: the module must be listed with a text value,
    // but the value itself is left open so that it may change.
    EXPECT_NE(about.body().find("\"Endpoint detection data\": \""), std::string::npos) << about.body();
    EXPECT_NE(about.body().find("\"Text resources\": \""), std::string::npos) << about.body();

    const auto heartbeat = call("POST", "/FRONTEND/HEARTBEAT", "", alice);
    EXPECT_EQ(heartbeat.status(), 200);
    // A heartbeat's reply carries a token header, not just a status.
    EXPECT_TRUE(heartbeat.header("X-Security-Token").has_value());

    // The action history answers with a grid page.
    const auto history = call("POST", "/FRONTEND/AUDIT/0", "{}", alice);
    EXPECT_EQ(history.status(), 200) << history.bytes;
    EXPECT_NE(history.body().find("\"entities\""), std::string::npos) << history.body();

    const auto memory = call("GET", "/FRONTEND/STATS/MEMORY/60", "", alice);
    EXPECT_EQ(memory.status(), 200) << memory.bytes;
    // Both the server's own process and the database's must appear in the memory figures.
    EXPECT_NE(memory.body().find("\"key\": \"VqServer\""), std::string::npos) << memory.body();
    EXPECT_NE(memory.body().find("\"key\": \"mysqld\""), std::string::npos) << memory.body();
    const auto queue = call("GET", "/FRONTEND/STATS/DB_QUEUE_LENGTH/60", "", alice);
    EXPECT_EQ(queue.status(), 200) << queue.bytes;
    // Only the start of the list is matched, so it may be empty or filled.
    EXPECT_NE(queue.body().find("\"purges\": ["), std::string::npos) << queue.body();

    // No such computer: refused, whether or not a console is connected.
    EXPECT_EQ(call("GET", "/FRONTEND/PBLOGS/424242", "", alice).status(), 403);

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
}

// Follows the mode through a full cycle: read while off, refused a bad value, switched on, read
// again and switched off. The steps build on each other, so their order matters.
TEST_F(FrontendConsoleEndToEnd, TheMigrationModeIsReadAndSwitchedOnlyWithItsRight)
{
    // The migration right is no role's: carol is given it alone, over the whole tree.
    std::vector<std::string> environment = serverEnvironment();
    // The setting's name ends in carol's id without its dashes:
    // 55555555-2222-3333-4444-555555555555 becomes 55555555222233334444555555555555. If her id in
    // serverEnvironment changes, this must change with it.
    environment.push_back(
        "VQ_MockAccessRights_55555555222233334444555555555555=ffffffff-ffff-ffff-7022-000000000001:Use:All:All");
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    const std::string bob = login("bob", "bob-password");
    const std::string carol = login("carol", "carol-password");
    ASSERT_FALSE(bob.empty() || carol.empty());

    // Reading needs the right as much as switching does.
    EXPECT_EQ(call("GET", "/MIGRATION", "", bob).status(), 403);
    EXPECT_EQ(call("POST", "/MIGRATION", R"({"status": true})", bob).status(), 403);
    EXPECT_EQ(call("GET", "/MIGRATION").status(), 401);

    // Off, with no purge yet: the next scheduled purge is announced, its end unknown.
    const auto off = call("GET", "/MIGRATION", "", carol);
    ASSERT_EQ(off.status(), 200) << off.bytes;
    // The "std" value varies from run to run, so the fixed text before it and after it is matched
    // in two checks.
    EXPECT_EQ(off.body().rfind(R"({"status": false,"purge": {"status": false,"std": ")", 0), 0u) << off.body();
    EXPECT_NE(off.body().find(R"(","etc": null}})"), std::string::npos) << off.body();

    // The string "on" is refused with 400, while the number 1 below is accepted and comes back as
    // true.
    EXPECT_EQ(call("POST", "/MIGRATION", R"({"status": "on"})", carol).status(), 400);
    const auto on = call("POST", "/MIGRATION", R"({"status": 1})", carol);
    EXPECT_EQ(on.status(), 200) << on.bytes;
    EXPECT_EQ(on.body(), R"({"status": true})");
    // While the mode is on, the reply holds the status alone, without the purge part seen when it
    // was off.
    EXPECT_EQ(call("GET", "/MIGRATION", "", carol).body(), R"({"status": true})");
    // The reply to a switch holds only the new status, even when switching off.
    EXPECT_EQ(call("POST", "/MIGRATION", R"({"status": false})", carol).body(), R"({"status": false})");

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
    // The switch to true must also leave its line in the server's log.
    EXPECT_NE(server.output().find("Set database migration status = true"), std::string::npos);
}

}  // namespace
