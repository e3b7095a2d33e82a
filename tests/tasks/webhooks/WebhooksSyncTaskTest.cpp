#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WebhookReceiverPeer.h"
#include "common/config/ConfigurationManager.h"
#include "common/http/HttpsClientSession.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IDataAccessFactory.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/Eventually.h"
#include "support/FakeDataAccessFactory.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/webhooks/WebhookHttpsSender.h"
#include "tasks/webhooks/WebhooksSyncTask.h"

namespace
{

using vqtest::eventually;

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// One database with the shipped schema for the program; each test starts from emptied webhook tables, with
// a receiver on 127.0.0.1 and waits that last a few milliseconds whatever their length.
class WebhooksTask : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("webhooks");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        query("DELETE FROM webhooks; DELETE FROM alarms; DELETE FROM incidents; DELETE FROM action_history;"
              "DELETE FROM config WHERE name = 'MLWebhooksInserted'");
        settings("");
    }

    // Replaces the settings file in one step and has the manager read it again, as its periodic
    // synchronisation does. The file's time moves on by whole seconds, which is what the manager compares.
    void settings(const std::string& ini)
    {
        std::ofstream(dir / "VqServer.ini.tmp") << ini;
        std::filesystem::last_write_time(dir / "VqServer.ini.tmp", std::filesystem::file_time_type::clock::now() +
                                                                       std::chrono::seconds(2 * ++m_edits));
        std::filesystem::rename(dir / "VqServer.ini.tmp", dir / "VqServer.ini");
        if (!configuration)
            configuration = std::make_unique<utils::ConfigurationManager>(log, dir / "VqServer.ini",
                                                                          utils::ConfigurationManager::Role::Server);
        else
            configuration->synchronize();
    }

    // realWaits: the waits last as long as they say (60 s and more), so only a wake-up ends them.
    std::unique_ptr<webhooks::WebhooksSyncTask> make(bool realWaits = false)
    {
        webhooks::WebhooksSyncTaskSeams seams;
        const std::string trusted = peer.certificate();
        seams.sender = std::make_unique<webhooks::WebhookHttpsSender>(
            log, [trusted](IReporting& sink, const std::string& host, std::uint16_t port) {
                return std::make_unique<http::HttpsClientSession>(sink, host, port, trusted);
            });
        seams.waitLength = [this, realWaits](utils::Ticks intended) {
            std::lock_guard lock(m_waitsMutex);
            m_waits.push_back(intended);
            if (realWaits)
                return std::chrono::duration_cast<std::chrono::steady_clock::duration>(intended);
            return std::chrono::steady_clock::duration(std::chrono::milliseconds(10));
        };
        return std::make_unique<webhooks::WebhooksSyncTask>(
            log, "WebhooksSyncTask", configuration.get(), nullptr,
            da::supplyDataAreas<da::IWebhooksData, da::IConfigurationData>(factory), std::move(seams));
    }

    // A receiver of the peer: events to /<path>, the first contact to /hello-<path>.
    void addReceiver(const std::string& path, const std::string& extraColumns = "", const std::string& extraValues = "")
    {
        const std::string port = std::to_string(peer.port());
        query("INSERT INTO webhooks (address, port, status_address, status_port" + extraColumns +
              ") VALUES ('localhost/" + path + "', " + port + ", 'localhost/hello-" + path + "', " + port +
              extraValues + ")");
    }
    // A receiver that has been started at the beginning of every stream.
    void addStartedReceiver(const std::string& path, const std::string& extraColumns = "",
                            const std::string& extraValues = "")
    {
        addReceiver(path,
                    ", last_incident_id, last_alarm_id, last_alarm_change_id, last_incident_change_id" + extraColumns,
                    ", 0, 0, 0, 0" + extraValues);
    }
    // Log lines name the receiver by scheme, host and port; the path is left out.
    std::string where(const std::string&) const { return "https://localhost:" + std::to_string(peer.port()); }

    static void addIncident(int id, const std::string& created = "UTC_TIMESTAMP()")
    {
        query("INSERT INTO incidents (id, created, last_update) VALUES (" + std::to_string(id) + ", " + created +
              ", UTC_TIMESTAMP())");
    }
    static void addAlarm(int id, const std::string& created = "UTC_TIMESTAMP()")
    {
        query("INSERT INTO alarms (id, created) VALUES (" + std::to_string(id) + ", " + created + ")");
    }

    bool logged(const std::string& text) const
    {
        return eventually([&] { return log.contains(text); });
    }
    std::vector<utils::Ticks> waits()
    {
        std::lock_guard lock(m_waitsMutex);
        return m_waits;
    }
    // Requests whose text contains the part, of those received so far.
    std::vector<std::string> requestsWith(const std::string& part) const
    {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < peer.requestCount(); ++i)
        {
            const std::string request = peer.request(i);
            if (request.find(part) != std::string::npos)
                found.push_back(request);
        }
        return found;
    }

    static std::string query(const std::string& sql) { return database->query(sql); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::TempDir dir{"vq-webhooks"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    dbc::ConnectionManager connections{
        log, std::make_unique<dbc::my_sql::DriverImpl>(), database->settings(), nullptr, false, false, false};
    vqtest::FakeDataAccessFactory factory{&connections, *catalogue, log};
    whtest::WebhookReceiverPeer peer;

private:
    int m_edits = 0;
    std::mutex m_waitsMutex;
    std::vector<utils::Ticks> m_waits;
};

std::unique_ptr<vqtest::MariaDbDatabase> WebhooksTask::database;

TEST_F(WebhooksTask, NewReceiverIsIntroducedAndGetsOnlyWhatHappensAfterTheStart)
{
    settings("[Server]\nDatabaseId=db-7\n");
    addIncident(1);
    addAlarm(1);
    addReceiver("in", ", webhook_id", ", 'hook-1'");
    auto task = make();
    EXPECT_EQ(query("SELECT last_incident_id, last_alarm_id FROM webhooks"), "1\t1\n");

    addIncident(2);
    addAlarm(2);
    task->body()();
    EXPECT_TRUE(logged("Webhooks: new receiver: '" + where("in") + "'. Sending to: 1 receivers"));
    ASSERT_TRUE(eventually([&] { return query("SELECT last_alarm_id FROM webhooks") == "2\n"; }));

    const std::string introduction = peer.request(0);
    EXPECT_EQ(introduction.substr(0, 25), "POST /hello-in HTTP/1.1\r\n");
    EXPECT_NE(introduction.find("x-vqserver-web-hook-id: hook-1\r\n"), std::string::npos);
    EXPECT_EQ(
        whtest::bodyOf(introduction).rfind(R"({"vqcUuid": "db-7","tovraUuid": null,"region": "","hasZOZ": false,)", 0),
        0u);
    EXPECT_NE(introduction.find(R"("incidentCreatorEnabled": true)"), std::string::npos);

    const std::string incident = peer.request(1);
    EXPECT_EQ(incident.substr(0, 19), "POST /in HTTP/1.1\r\n");
    EXPECT_NE(incident.find(R"("eventType": "incident_created","incidentId": 2,)"), std::string::npos);
    const std::string alarm = peer.request(2);
    EXPECT_NE(alarm.find(R"("eventType": "detection_created","detectionId": 2,)"), std::string::npos);
    EXPECT_EQ(query("SELECT last_incident_id, fails_counter FROM webhooks"), "2\t0\n");
    EXPECT_TRUE(requestsWith(R"("incidentId": 1,)").empty());
    EXPECT_TRUE(requestsWith(R"("detectionId": 1,)").empty());
}

TEST_F(WebhooksTask, EventsGoInRequestsOfTheReceiversSizeWithProgressAfterEach)
{
    addStartedReceiver("in", ", events_per_message", ", 5");
    for (int id = 1; id <= 12; ++id)
        addAlarm(id);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return query("SELECT last_alarm_id FROM webhooks") == "12\n"; }));
    const auto sent = requestsWith("detection_created");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(count(sent[0], "\"detectionId\""), 5u);
    EXPECT_EQ(count(sent[1], "\"detectionId\""), 5u);
    EXPECT_EQ(count(sent[2], "\"detectionId\""), 2u);
    EXPECT_NE(sent[2].find(R"({"detectionId": 11,)"), std::string::npos);
    EXPECT_NE(sent[2].find(R"({"detectionId": 12,)"), std::string::npos);
}

TEST_F(WebhooksTask, FailedRequestKeepsTheDeliveredPartAndIsRetriedAfterTheBackOff)
{
    // The introduction and the first five are accepted, the next five refused once.
    peer.plan(R"({"sequence": [{"status": 200}, {"status": 200}, {"status": 503}], "default": {"status": 200}})");
    addStartedReceiver("in", ", events_per_message", ", 5");
    for (int id = 1; id <= 12; ++id)
        addAlarm(id);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return query("SELECT last_alarm_id FROM webhooks") == "12\n"; }));
    EXPECT_TRUE(log.contains("Webhooks: sending to '" + where("in") + "' failed. Status: 503."));

    const auto sent = requestsWith("detection_created");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(sent[1].find(R"({"detectionId": 6,)"), std::string::npos);
    EXPECT_NE(sent[2].find(R"({"detectionId": 6,)"), std::string::npos) << "sent again from where it failed";
    // The failure's sleep is the start delay, 60 s moved by at most a tenth.
    const auto slept = waits();
    ASSERT_FALSE(slept.empty());
    EXPECT_GE(slept.front(), utils::Ticks(54 * utils::kTicksPerSecond));
    EXPECT_LE(slept.front(), utils::Ticks(66 * utils::kTicksPerSecond));
    EXPECT_EQ(slept.front().count() % utils::kTicksPerSecond, 0) << "whole seconds";
    // Delivered in the end: the failure streak is over.
    EXPECT_TRUE(
        eventually([&] { return query("SELECT fails_counter, unavailable_since IS NULL FROM webhooks") == "0\t1\n"; }));
}

TEST_F(WebhooksTask, RefusingReceiverIsCountedAndWaitedForLongerEachTime)
{
    peer.plan(R"({"sequence": [{"status": 200}], "default": {"status": 500}})");
    addStartedReceiver("in");
    addAlarm(1);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return std::stoi(query("SELECT fails_counter FROM webhooks")) >= 3; }));
    EXPECT_EQ(query("SELECT last_alarm_id, unavailable_since IS NOT NULL FROM webhooks"), "0\t1\n");
    EXPECT_TRUE(logged("Webhooks: '" + where("in") + "' thread sleeps for "));
    const auto slept = waits();
    ASSERT_GE(slept.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        const std::int64_t base = 60LL << i;
        EXPECT_GE(slept[i], utils::Ticks(base * 9 / 10 * utils::kTicksPerSecond)) << i;
        EXPECT_LE(slept[i], utils::Ticks((base * 11 + 9) / 10 * utils::kTicksPerSecond)) << i;
    }
}

TEST_F(WebhooksTask, ReceiverWithFailuresAndNothingToSendKeepsItsCount)
{
    addStartedReceiver("in", ", fails_counter, unavailable_since", ", 3, UTC_TIMESTAMP()");
    // The start forgives the failures of enabled receivers; these come later.
    auto task = make();
    query("UPDATE webhooks SET fails_counter = 3");
    const auto before = waits().size();
    task->body()();
    ASSERT_TRUE(eventually([&] { return waits().size() >= before + 3; })) << "a few passes";
    EXPECT_EQ(query("SELECT fails_counter FROM webhooks"), "3\n");
}

TEST_F(WebhooksTask, IncidentsKeptByTheCloudServiceAreNotSent)
{
    settings("[KelvoIncidentManagement]\nEnabled=true\n");
    addStartedReceiver("in");
    addIncident(1);
    addAlarm(1);
    query("INSERT INTO action_history (id, object_id, object_type, operation, status, note, time) VALUES "
          "(1, 1, 13, 104, 0, '2', UTC_TIMESTAMP()), (2, 1, 1, 11, 0, NULL, UTC_TIMESTAMP())");
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return query("SELECT last_alarm_change_id FROM webhooks") == "2\n"; }));
    const auto passes = waits().size();
    ASSERT_TRUE(eventually([&] { return waits().size() >= passes + 2; }));
    EXPECT_EQ(requestsWith("detection_created").size(), 1u);
    EXPECT_EQ(requestsWith("detection_updated").size(), 1u);
    EXPECT_TRUE(requestsWith("incident_").empty());
    EXPECT_EQ(query("SELECT last_incident_id, last_incident_change_id FROM webhooks"), "0\t0\n");
}

TEST_F(WebhooksTask, SwitchingIncidentCreationOffEndsTheLoopsAndTellsTheReceivers)
{
    addStartedReceiver("in");
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return requestsWith(R"("incidentCreatorEnabled": true)").size() == 1; }));

    settings("[Server]\nAutoIncidentCreationEnable=false\n");
    ASSERT_TRUE(eventually([&] { return requestsWith(R"("incidentCreatorEnabled": false)").size() == 1; }));
    // Nothing is sent while it is off; switched on again, the receiver gets a new loop and a new introduction.
    addAlarm(1);
    task->body()();
    settings("");
    // The ended loop gives up its place just after its last message.
    ASSERT_TRUE(eventually([&] {
        task->body()();
        return requestsWith(R"("incidentCreatorEnabled": true)").size() == 2;
    }));
    ASSERT_TRUE(eventually([&] { return requestsWith("detection_created").size() == 1; }));
}

// Ends the task on another thread; true when that took less than the bound (the waits are far longer).
bool endsPromptly(std::unique_ptr<webhooks::WebhooksSyncTask> task)
{
    auto ended = std::async(std::launch::async, [task = std::move(task)]() mutable { task.reset(); });
    return ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST_F(WebhooksTask, StoppingWakesLoopsThatWaitForTheirNextAttempt)
{
    // One loop waits 30 minutes to introduce itself again, the other its 60 s between passes.
    peer.plan(R"({"default": {"status": 200}})");
    addStartedReceiver("a");
    auto task = make(true);
    task->body()();
    ASSERT_TRUE(eventually([&] { return waits().size() == 1; }));
    EXPECT_GE(waits().front(), utils::Ticks(54 * utils::kTicksPerSecond));
    EXPECT_TRUE(endsPromptly(std::move(task)));

    peer.plan(R"({"default": {"status": 503}})");
    task = make(true);
    task->body()();
    ASSERT_TRUE(eventually([&] { return waits().size() == 2; }));
    EXPECT_EQ(waits().back(), utils::Ticks(1800 * utils::kTicksPerSecond));
    EXPECT_TRUE(log.contains("Incorrect response got from webhook. Next try will be executed in 30 minutes."));
    EXPECT_TRUE(endsPromptly(std::move(task)));
}

TEST_F(WebhooksTask, ReceiverThatNeverAcceptsTheIntroductionIsLeftWhenSwitchedOff)
{
    peer.plan(R"({"default": {"status": 503}})");
    addStartedReceiver("in");
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return requestsWith("POST /hello-in ").size() >= 2; })) << "tried again";
    query("UPDATE webhooks SET enabled = 0");
    EXPECT_TRUE(logged("Webhooks: disabling webhooks receiver: '" + where("in") + "'"));
    const auto tried = requestsWith("POST /hello-in ").size();
    // Its place in the pool is free again: switched on, it gets a new loop.
    query("UPDATE webhooks SET enabled = 1");
    peer.plan(R"({"default": {"status": 200}})");
    ASSERT_TRUE(eventually([&] {
        task->body()();
        return requestsWith("POST /hello-in ").size() > tried;
    }));
}

TEST_F(WebhooksTask, RequestAnsweredWhileStoppingIsSentAgainAfterTheRestart)
{
    // The first detection's reply is held back until the task is being stopped.
    peer.plan(R"({"sequence": [{"status": 200}, {"status": 200, "delay_ms": 1500}], "default": {"status": 200}})");
    addStartedReceiver("in");
    addAlarm(1);
    addAlarm(2);
    auto task = make();
    task->body()();
    ASSERT_FALSE(peer.request(1).empty());
    EXPECT_TRUE(endsPromptly(std::move(task)));
    EXPECT_EQ(query("SELECT last_alarm_id FROM webhooks"), "0\n") << "delivered, but not recorded";
    EXPECT_EQ(requestsWith("detection_created").size(), 1u) << "nothing more once stopping";

    task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return query("SELECT last_alarm_id FROM webhooks") == "2\n"; }));
    EXPECT_EQ(requestsWith(R"("detectionId": 1,)").size(), 2u);
}

TEST_F(WebhooksTask, LoopThatFailsEndsAndIsStartedAgainByTheNextRun)
{
    // A hook id that would put a line of its own into the request head.
    addStartedReceiver("in", ", webhook_id", ", 'id\r\nX-Injected: yes'");
    auto task = make();
    task->body()();
    EXPECT_TRUE(logged("Webhooks: unknown error occurred for receiver: " + where("in") +
                       ". Unsuccessful delivery attempts: 0"));
    const std::string started = "Webhooks: new receiver: '" + where("in") + "'";
    ASSERT_TRUE(eventually([&] {
        task->body()();
        std::size_t starts = 0;
        for (const auto& line : log.lines())
            starts += line.second.rfind(started, 0) == 0 ? 1 : 0;
        return starts >= 2;
    }));
    EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(WebhooksTask, SwitchedOffLoopsStopWaitingAtTheNextRun)
{
    addStartedReceiver("in");
    auto task = make(true);
    task->body()();
    ASSERT_TRUE(eventually([&] { return waits().size() == 1; })) << "asleep for a minute";
    settings("[Server]\nAutoIncidentCreationEnable=false\n");
    task->body()();
    // Well before the minute is over.
    EXPECT_TRUE(eventually([&] { return requestsWith(R"("incidentCreatorEnabled": false)").size() == 1; },
                           std::chrono::seconds(20)));
}

TEST_F(WebhooksTask, ReceiversBeyondThePoolWaitForALoopToEnd)
{
    settings("[Server]\nWebhooksThreadPoolSize=2\n");
    addStartedReceiver("a");
    addStartedReceiver("b");
    addStartedReceiver("c");
    auto task = make();
    task->body()();
    EXPECT_TRUE(logged("Webhooks: new receiver 'https://localhost:" + std::to_string(peer.port()) +
                       "' was not added. Thread pool reached its maximal capacity: 2 receivers"));
    ASSERT_TRUE(eventually([&] { return requestsWith("POST /hello-").size() == 2; }));
    EXPECT_TRUE(requestsWith("POST /hello-c ").empty());

    query("UPDATE webhooks SET enabled = 0 WHERE address = 'localhost/a'");
    EXPECT_TRUE(logged("Webhooks: disabling webhooks receiver: '" + where("a") + "'"));
    // The loop leaves its place once it has ended; the next run gives it to the waiting receiver.
    ASSERT_TRUE(eventually([&] {
        task->body()();
        return requestsWith("POST /hello-c ").size() == 1;
    }));
}

TEST_F(WebhooksTask, PoolOfNoThreadsStillServesOneReceiver)
{
    settings("[Server]\nWebhooksThreadPoolSize=0\n");
    addStartedReceiver("a");
    addStartedReceiver("b");
    auto task = make();
    task->body()();
    EXPECT_TRUE(logged("was not added. Thread pool reached its maximal capacity: 1 receivers"));
    ASSERT_TRUE(eventually([&] { return requestsWith("POST /hello-a ").size() == 1; }));
}

TEST_F(WebhooksTask, ReceiverAwayForLongContinuesWithEventsYoungEnough)
{
    addStartedReceiver("in");
    query("INSERT INTO alarms (id, created) SELECT seq, UTC_TIMESTAMP() - INTERVAL 10 DAY FROM seq_1_to_1000");
    addAlarm(1001);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return query("SELECT last_alarm_id FROM webhooks") == "1001\n"; }));
    const auto sent = requestsWith("detection_created");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("detectionId": 1001,)"), std::string::npos);
}

TEST_F(WebhooksTask, MachineLearningReceiversAreRegisteredOnce)
{
    settings("[Server]\nMachineLearningWebhookEnabled=true\n"
             "MachineLearningWebhooksAddrs=ml/in,8443,ml/status,8444,ml2,9000,ml2,9001\n"
             "AutoIncidentCreationEnable=false\n");
    make().reset();
    EXPECT_EQ(query("SELECT address, port, status_address, status_port, enabled FROM webhooks ORDER BY id"),
              "ml/in\t8443\tml/status\t8444\t1\nml2\t9000\tml2\t9001\t1\n");
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'MLWebhooksInserted'"), "1\n");

    query("DELETE FROM webhooks");
    make().reset();
    EXPECT_EQ(query("SELECT COUNT(*) FROM webhooks"), "0\n") << "deleted by an administrator, not brought back";

    for (const char* list : {"ml/in,8443,ml/status,x", "ml/in,8443,ml/status"})
    {
        query("DELETE FROM config WHERE name = 'MLWebhooksInserted'");
        log.clear();
        settings(std::string("[Server]\nMachineLearningWebhookEnabled=true\nAutoIncidentCreationEnable=false\n"
                             "MachineLearningWebhooksAddrs=") +
                 list + "\n");
        make().reset();
        EXPECT_TRUE(log.contains("Couldn't parse machine learning webhooks")) << list;
        EXPECT_EQ(query("SELECT COUNT(*) FROM webhooks"), "0\n") << list;
        EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'MLWebhooksInserted'"), "0\n") << list;
    }
}

}  // namespace
