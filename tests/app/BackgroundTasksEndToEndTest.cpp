// The users' background tasks on the running server: the task manager resumes or fails the stored tasks at
// start, the console's task routes reach it, and the server stops cleanly with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/access/IBackgroundTasksData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

// Puts two tasks into the database before any server runs, then starts the server process and
// checks what became of them, in the table and through the console's HTTP routes. The fixture owns
// the database, the certificates and the ports that the stored tasks and the server share. Its
// helpers either go through the console port, with a token from the login, or read the table
// directly, so a route's effect is checked apart from its reply. The tasks have to be stored
// first, because the state checks right after the start rely on the server having found them.
class BackgroundTasksEndToEnd : public ::testing::Test
{
protected:
    httptest::RawReply call(const std::string& method, const std::string& path, const std::string& body = "",
                            const std::string& token = "")
    {
        return servertest::consoleCall(webPort, method, path, body, token);
    }

    std::string login(const std::string& user, const std::string& password)
    {
        return servertest::consoleLogin(webPort, user, password);
    }

    // The template argument picks the task info type, and with it the kind of task stored. A
    // failed insert is recorded but does not end the test: the id is then -1.
    template <typename Task>
    int storeTask(da::BackgroundTaskState state, const std::string& name)
    {
        Task task;
        task.name = name;
        task.state = state;
        const std::optional<std::int32_t> made =
            data.create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    std::string value(const std::string& sql) { return servertest::queryValue(data, sql); }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"tasks_e2e"};
    // Built from the path of dir, so dir must stay declared above it: members are initialised in
    // the order of their declaration.
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    std::uint16_t webPort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(BackgroundTasksEndToEnd, StoredTasksAreTakenUpAtStartAndTheConsoleDrivesThem)
{
    // One task is stored as running and one as paused, so that the start is seen to treat them
    // differently.
    const int rules = storeTask<da::RuleMatchingTaskInfo>(da::BackgroundTaskState::Running, "re-match");
    const int search = storeTask<da::SearchTaskInfo>(da::BackgroundTaskState::Paused, "find dropper");

    std::vector<std::string> environment = servertest::serverEnvironment(
        {.folder = dir.path(), .certificate = certificates.serverPkcs12, .webPort = webPort, .agentsPort = agentsPort},
        data.database());
    // The migrated setting is what the failed rule task and the 404 for pausing below depend on.
    environment.insert(environment.end(),
                       {"VQ_Server_EdrDataMigrated=true",
                        "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin"});
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    // Rule tasks have no place on a migrated server: the one running at the last stop is failed.
    EXPECT_EQ(value("SELECT state FROM background_tasks WHERE id = " + std::to_string(rules)), "6");
    EXPECT_EQ(value("SELECT state FROM background_tasks WHERE id = " + std::to_string(search)), "2");

    const std::string alice = login("alice", "alice-password");
    ASSERT_FALSE(alice.empty());
    const auto task = call("GET", "/FRONTEND/BACKGROUNDTASK/" + std::to_string(search), "", alice);
    EXPECT_EQ(task.status(), 200) << task.bytes;
    EXPECT_NE(task.body().find("\"find dropper\""), std::string::npos) << task.body();

    // The JSON object is left without its closing brace, so that a call can end it with "}" or add
    // a member first. For id 7 it reads {"selection": [{"column": "id", "uniqueIds": [7],
    // "selectAll": false}].
    const std::string selection =
        R"({"selection": [{"column": "id", "uniqueIds": [)" + std::to_string(search) + R"(], "selectAll": false}])";
    EXPECT_EQ(call("POST", "/FRONTEND/BACKGROUNDTASK/PAUSE", selection + "}", alice).status(), 404)
        << "pausing every kind is not offered on a migrated server";
    const auto renamed =
        call("POST", "/FRONTEND/BACKGROUNDTASK/RENAME", selection + R"(, "taskName": "weekly"})", alice);
    EXPECT_EQ(renamed.status(), 200) << renamed.bytes;
    const auto removed = call("POST", "/FRONTEND/SEARCHTASK/REMOVE", selection + "}", alice);
    EXPECT_EQ(removed.status(), 200) << removed.bytes;
    EXPECT_EQ(removed.body(), R"({"affectedRows": 1})");
    // The row is still there after the removal, under its new name and in state 5: removing a task
    // marks it and does not delete it. The tab separates the two columns in the query's output.
    EXPECT_EQ(value("SELECT name, state FROM background_tasks WHERE id = " + std::to_string(search)), "weekly\t5");

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
}

}  // namespace
