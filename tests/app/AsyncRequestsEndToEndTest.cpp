// The console's long lists on the running server run on a pool of their own: a list that outlasts the waiting
// period is answered 202 with a task UUID and fetched later, once and by its own user only; lists that wait
// on the database leave the listener free for the health check and logins; a user who fills the queue is
// told to come back, and cannot lock another user out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/MariaDbFixture.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

using vqtest::eventually;

// Holds a write lock on one table from a session of its own, so that every statement of the server that
// reads the table waits until the lock is let go: a list made slow for as long as the test decides.
class HeldTableLock
{
public:
    HeldTableLock(const vqtest::MariaDbDatabase& database, const std::string& table) : m_database(database)
    {
        const auto& server = vqtest::MariaDbServer::fromEnvironment();
        ::setenv("MYSQL_PWD", server.password.c_str(), 1);
        const std::string command = "mariadb --no-defaults --protocol=tcp -h 127.0.0.1 -P " +
                                    std::to_string(server.port) + " -u " + server.user + " -D " + database.name();
        m_session = ::popen(command.c_str(), "w");
        if (!m_session)
            return;
        std::fputs(("LOCK TABLES " + table + " WRITE;\n").c_str(), m_session);
        std::fflush(m_session);
        m_held = eventually([&] {
            return !servertest::queryValue(database, "SHOW OPEN TABLES FROM " + database.name() + " WHERE `Table` = '" +
                                                         table + "' AND In_use > 0")
                        .empty();
        });
    }
    ~HeldTableLock() { release(); }
    HeldTableLock(const HeldTableLock&) = delete;
    HeldTableLock& operator=(const HeldTableLock&) = delete;

    bool held() const noexcept { return m_held; }
    void release()
    {
        if (!m_session)
            return;
        std::fputs("UNLOCK TABLES;\n", m_session);
        ::pclose(m_session);
        m_session = nullptr;
    }

    // The server's statements that wait for this lock now.
    int waiting() const
    {
        return std::stoi(servertest::queryValue(
            m_database, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + m_database.name() +
                            "' AND STATE = 'Waiting for table metadata lock'"));
    }

private:
    const vqtest::MariaDbDatabase& m_database;
    FILE* m_session = nullptr;
    bool m_held = false;
};

// A reply that does not come within the bound is a fault; the test goes on with an empty one, and the lists
// still waiting end when the lock goes, which every test takes after its replies.
httptest::RawReply replyOf(std::future<httptest::RawReply>& reply)
{
    if (reply.wait_for(vqtest::kEventuallyBound) != std::future_status::ready)
        return {};
    return reply.get();
}

std::string taskUuidOf(const httptest::RawReply& reply)
{
    const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(reply.body());
    const utils::JsonValuePtr uuid = document && document->isObject() ? document->asObject().find("taskUuid") : nullptr;
    return uuid && uuid->isString() ? uuid->asString() : std::string();
}

bool isGridReply(const httptest::RawReply& reply)
{
    const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(reply.body());
    return reply.status() == 200 && document && document->isObject() && document->asObject().find("entities");
}

class AsyncRequestsEndToEnd : public ::testing::Test
{
protected:
    AsyncRequestsEndToEnd() : certificates(dir.path() / "certificates") {}

    // The console on plain HTTP; alice and bob are administrators of the whole tree.
    void startServer(const std::vector<std::string>& settings)
    {
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .webPort = consolePort,
                                                                              .agentsPort = agentsPort},
                                                                             data.database());
        environment.insert(environment.end(),
                           {"VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                            "VQ_MockUsers_bob=bob-password, 99999999-8888-7777-6666-555555555555, admin"});
        environment.insert(environment.end(), settings.begin(), settings.end());
        server = std::make_unique<servertest::ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                             environment, dir.path() / "server.log");
        ASSERT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        alice = servertest::consoleLogin(consolePort, "alice", "alice-password");
        bob = servertest::consoleLogin(consolePort, "bob", "bob-password");
        ASSERT_FALSE(alice.empty());
        ASSERT_FALSE(bob.empty());
    }

    httptest::RawReply call(const std::string& method, const std::string& path, const std::string& token,
                            const std::string& body = "")
    {
        return servertest::consoleCall(consolePort, method, path, body, token);
    }

    // The alarms list, which reads the alarms table, on a connection of its own.
    std::future<httptest::RawReply> listAlarms(const std::string& token)
    {
        return std::async(std::launch::async, [this, token] {
            return call("POST", "/FRONTEND/ALARMS/0", token, R"({"frontendFields": ["id", "resolved"]})");
        });
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"async_requests"};
    httptest::TestCertificates certificates;
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::unique_ptr<servertest::ServerProcess> server;
    std::string alice;
    std::string bob;
};

TEST_F(AsyncRequestsEndToEnd, ALongListIsHandedOverAndFetchedOnceByItsOwnUserOnly)
{
    startServer({"VQ_AsynchronousRequests_WaitingPeriodBeforeAccepted=1s"});
    std::future<httptest::RawReply> list;
    HeldTableLock lock(data.database(), "alarms");
    ASSERT_TRUE(lock.held());

    list = listAlarms(alice);
    const httptest::RawReply accepted = replyOf(list);
    ASSERT_EQ(accepted.status(), 202) << accepted.bytes;
    const std::string taskUuid = taskUuidOf(accepted);
    ASSERT_EQ(taskUuid.size(), 36u) << accepted.body();
    const std::string fetchPath = "/FRONTEND/ASYNCTASK/" + taskUuid;

    // Still waiting on the database: the same UUID again for its user, nothing for anyone else.
    EXPECT_EQ(lock.waiting(), 1);
    const httptest::RawReply running = call("GET", fetchPath, alice);
    EXPECT_EQ(running.status(), 202) << running.bytes;
    EXPECT_EQ(taskUuidOf(running), taskUuid);
    EXPECT_EQ(call("GET", fetchPath, bob).status(), 404);
    EXPECT_EQ(call("GET", "/FRONTEND/ASYNCTASK/not-a-task", alice).status(), 400);

    lock.release();
    ASSERT_TRUE(eventually([&] { return lock.waiting() == 0; }));
    // Another user cannot take it, whether it has ended yet or not.
    EXPECT_EQ(call("GET", fetchPath, bob).status(), 404);
    httptest::RawReply result;
    ASSERT_TRUE(eventually([&] {
        result = call("GET", fetchPath, alice);
        return result.status() != 202;
    }));
    EXPECT_TRUE(isGridReply(result)) << result.bytes;
    EXPECT_EQ(call("GET", fetchPath, alice).status(), 404) << "a result is handed out once";
    EXPECT_NE(server->output().find("Asynchronous request /FRONTEND/ALARMS/0 moved to cache"), std::string::npos)
        << server->output();
}

TEST_F(AsyncRequestsEndToEnd, HealthAndLoginAnswerWhileMoreListsThanListenerThreadsWaitOnTheDatabase)
{
    startServer({"VQ_Server_ThreadsForWeb=2"});
    std::vector<std::future<httptest::RawReply>> lists;
    HeldTableLock lock(data.database(), "alarms");
    ASSERT_TRUE(lock.held());

    for (int i = 0; i < 4; ++i)
        lists.push_back(listAlarms(i % 2 == 0 ? alice : bob));
    ASSERT_TRUE(eventually([&] { return lock.waiting() == 4; })) << lock.waiting();

    const httptest::RawReply health = call("GET", "/health", "");
    EXPECT_NE(health.body().find("\"isDbWorking\": true"), std::string::npos) << health.bytes;
    EXPECT_FALSE(servertest::consoleLogin(consolePort, "alice", "alice-password").empty());
    const httptest::RawReply user = call("GET", "/FRONTEND/USERINFO", alice);
    EXPECT_EQ(user.status(), 200) << user.bytes;
    EXPECT_EQ(lock.waiting(), 4) << "the lists were still waiting meanwhile";

    lock.release();
    for (auto& list : lists)
    {
        const httptest::RawReply reply = replyOf(list);
        EXPECT_TRUE(isGridReply(reply)) << reply.bytes;
    }
}

TEST_F(AsyncRequestsEndToEnd, AUserPastTheQueueBoundIsToldToRetryAndCannotLockAnotherUserOut)
{
    // One worker and room for two waiting requests.
    startServer({"VQ_AsynchronousRequests_ThreadCount=1", "VQ_AsynchronousRequests_QueueLength=2"});
    std::future<httptest::RawReply> runningList;
    std::vector<std::future<httptest::RawReply>> more;
    std::future<httptest::RawReply> bobsList;
    HeldTableLock lock(data.database(), "alarms");
    ASSERT_TRUE(lock.held());

    runningList = listAlarms(alice);
    ASSERT_TRUE(eventually([&] { return lock.waiting() == 1; }));
    // Three more of alice's: two fit in the queue, the one that finds it full of her own is refused.
    for (int i = 0; i < 3; ++i)
        more.push_back(listAlarms(alice));
    auto refusedOne = [&](std::vector<std::future<httptest::RawReply>>& replies) -> std::optional<httptest::RawReply> {
        for (auto it = replies.begin(); it != replies.end(); ++it)
            if (it->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            {
                httptest::RawReply reply = it->get();
                replies.erase(it);
                return reply;
            }
        return std::nullopt;
    };
    std::optional<httptest::RawReply> refused;
    ASSERT_TRUE(eventually([&] { return (refused = refusedOne(more)).has_value(); }));
    EXPECT_EQ(refused->status(), 429) << refused->bytes;
    EXPECT_EQ(refused->header("Retry-After").value_or(""), "1") << refused->bytes;

    // The queue is full of alice's requests: bob's takes the place of her newest, which is refused instead.
    bobsList = listAlarms(bob);
    std::optional<httptest::RawReply> displaced;
    ASSERT_TRUE(eventually([&] { return (displaced = refusedOne(more)).has_value(); }));
    EXPECT_EQ(displaced->status(), 429) << displaced->bytes;
    EXPECT_EQ(displaced->header("Retry-After").value_or(""), "1") << displaced->bytes;
    EXPECT_EQ(bobsList.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    lock.release();
    const httptest::RawReply first = replyOf(runningList);
    EXPECT_TRUE(isGridReply(first)) << first.bytes;
    ASSERT_EQ(more.size(), 1u);
    const httptest::RawReply queued = replyOf(more.front());
    EXPECT_TRUE(isGridReply(queued)) << queued.bytes;
    const httptest::RawReply bobs = replyOf(bobsList);
    EXPECT_TRUE(isGridReply(bobs)) << bobs.bytes;
}

}  // namespace
