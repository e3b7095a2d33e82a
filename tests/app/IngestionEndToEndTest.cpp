// The running server as agents meet it: bundles uploaded over TLS after a status poll are stored, evaluated
// with the rules of the database and archived; a kill in the middle of the uploads loses and repeats nothing;
// a saturated Server Pool turns new computers away with 503 and takes them again once it has drained.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>

#include "db/Connection.h"
#include "db/SqlRequest.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/RulesContentRecords.h"
#include "db/mysql/DriverImpl.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/EventRowsByPid.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ImageRule.h"
#include "tests/app/ServerProcess.h"
#include "tests/support/RealTime.h"

namespace
{

namespace fs = std::filesystem;

using servertest::ServerProcess;
using vqtest::eventually;

constexpr std::chrono::minutes kProcessingBound{3};

// One process started in a bundle: its pid and image file name.
struct Start
{
    std::uint32_t pid;
    std::string image;
};

// An agent's bundle in which each process starts and creates one file; the processes started `startedAt`
// (seconds since the epoch).
std::string bundleOf(const std::vector<Start>& starts, std::int64_t startedAt)
{
    vqtest::BundleBuilder bundle;
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    const std::uint32_t documents = bundle.addPath(1, "\\Users\\agent");
    bundle.timestamp(startedAt);
    for (const Start& start : starts)
    {
        const std::uint32_t image = bundle.addPath(folder, "\\" + start.image);
        const std::uint32_t file = bundle.addPath(documents, "\\notes" + std::to_string(start.pid) + ".txt");
        bundle.timestamp(startedAt)
            .process(start.pid, image, startedAt)
            .pid(start.pid)
            .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); })
            .record([file](pbEvents::Event& e) {
                e.mutable_fileiocreate()->set_opcode(64);
                e.mutable_fileiocreate()->set_pathid(file);
            });
    }
    return bundle.bytes();
}

std::string utcText(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// A server on a fresh database whose agents' listener speaks TLS on a port of its own, with its output in a
// file of the test folder.
class IngestionEndToEnd : public ::testing::Test
{
protected:
    IngestionEndToEnd() : certificates(dir.path() / "certificates")
    {
        fs::create_directories(dir.path() / "certificates");
    }

    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const
    {
        return environmentOn(dir.path(), data, extra);
    }

    std::vector<std::string> environmentOn(const fs::path& folder, const vqtest::ShippedDataAccess& database,
                                           const std::vector<std::string>& extra) const
    {
        std::vector<std::string> result = servertest::serverEnvironment(
            {.folder = folder, .certificate = certificates.serverPkcs12, .agentsPort = agentsPort},
            database.database());
        // Every cycle looks for rules stored by this test, so that one stored now reaches the engine at the next.
        result.insert(result.end(), {"VQ_Server_IsBackingUpUsed=1", "VQ_Server_RulesChangeCheckInterval=1ms"});
        result.insert(result.end(), extra.begin(), extra.end());
        return result;
    }

    std::unique_ptr<ServerProcess> startServer(const std::vector<std::string>& extra = {})
    {
        return startServerOn(dir.path(), data, extra);
    }

    // A server whose data folder and database are these.
    std::unique_ptr<ServerProcess> startServerOn(const fs::path& folder, const vqtest::ShippedDataAccess& database,
                                                 const std::vector<std::string>& extra)
    {
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                      environmentOn(folder, database, extra), folder / "server.log");
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    // The agent's first contact: status polls, which the server may hold open, until the server has the computer.
    void poll(const std::string& computer) { pollOn(data, computer); }
    void pollOn(const vqtest::ShippedDataAccess& database, const std::string& computer)
    {
        ASSERT_TRUE(servertest::registerComputer(agentsPort, computer, database)) << computer;
    }

    // A status poll's answer body: the jobs waiting for the computer; empty when none came within the poll.
    std::string pollForJobs(const std::string& computer, int seconds)
    {
        return servertest::agentStatusPoll(agentsPort, computer, seconds);
    }

    // The HTTP status of one bundle upload on the V2 route; 0 when no answer came.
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
        return servertest::resendWhileUnavailable([&] { return upload(computer, body); }, kProcessingBound);
    }

    // Stores a rule as the console would and enables it; its id.
    int storeRule(const std::string& name, const std::string& fileName)
    {
        return servertest::storeImageRule(data, name, fileName);
    }

    // What the database and the storage hold, for a failure's message.
    std::string stateText()
    {
        return fmt::format(
            "events:\n{}processes:\n{}alarms: {}backed up: {}, unprocessed: {}\n", data.query("SELECT * FROM events"),
            data.query("SELECT processId, systemPid, moduleId, start FROM processes"),
            data.query("SELECT COUNT(*) FROM alarms"), filesBelow("EventsBackup"), filesBelow("UnprocessedEvents"));
    }

    // Event rows per process pid.
    std::map<std::uint32_t, int> eventRowsByPid()
    {
        return vqtest::eventRowsByPid(data.query(vqtest::eventRowsByPidSql()));
    }

    std::string alarmsOf(int ruleId)
    {
        return data.query(fmt::format("SELECT a.alarm_time, p.systemPid FROM alarms a JOIN processes p ON "
                                      "p.processId = a.process_id WHERE a.rule_id = {} ORDER BY p.systemPid",
                                      ruleId));
    }

    // Bundle files under a storage tag, wherever the server keeps its data below the test folder.
    std::size_t filesBelow(const std::string& tag) const { return filesBelowIn(dir.path(), tag); }

    static std::size_t filesBelowIn(const fs::path& folder, const std::string& tag)
    {
        // The server moves files while this walks: a walk that loses its way counts as not there yet.
        std::size_t count = 0;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder / "data", error), end; !error && it != end; it.increment(error))
            if (it->path().string().find("/" + tag + "/") != std::string::npos && it->is_regular_file(error))
                ++count;
        return error ? std::size_t{0} : count;
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"ingest"};
    httptest::TestCertificates certificates;
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(IngestionEndToEnd, BundlesAreStoredEvaluatedWithTheDatabaseRulesAndArchived)
{
    const int marked = storeRule("marked start", "marked.exe");
    std::unique_ptr<ServerProcess> server = startServer();
    poll("e2e-pc");

    const std::int64_t startedAt = std::time(nullptr) - 65;
    ASSERT_EQ(uploadAsAgent("e2e-pc", bundleOf({{100, "marked.exe"}, {101, "plain.exe"}}, startedAt)), 200)
        << stateText() << server->output();
    ASSERT_TRUE(
        eventually([&] { return eventRowsByPid().size() == 2 && filesBelow("EventsBackup") == 1; }, kProcessingBound))
        << stateText() << server->output();
    // Each process's start and its file.
    EXPECT_EQ(eventRowsByPid(), (std::map<std::uint32_t, int>{{100, 2}, {101, 2}}));
    EXPECT_EQ(data.query("SELECT systemPid, start FROM processes ORDER BY systemPid"),
              fmt::format("100\t{0}\n101\t{0}\n", utcText(startedAt)));
    // The rule raised one alarm, on the process it names, at the time the process started.
    EXPECT_TRUE(eventually([&] { return !alarmsOf(marked).empty(); })) << server->output();
    EXPECT_EQ(alarmsOf(marked), fmt::format("{}\t100\n", utcText(startedAt)));
    EXPECT_EQ(filesBelow("UnprocessedEvents"), 0u);
    EXPECT_EQ(filesBelow("CorruptedPackages"), 0u);

    // A rule stored while the server runs takes part from the first cycle after the server saw the change.
    const int later = storeRule("later start", "later.exe");
    ASSERT_EQ(uploadAsAgent("e2e-pc", bundleOf({{200, "later.exe"}, {201, "marked.exe"}}, startedAt + 1)), 200);
    ASSERT_TRUE(
        eventually([&] { return eventRowsByPid().size() == 4 && filesBelow("EventsBackup") == 2; }, kProcessingBound))
        << stateText() << server->output();
    EXPECT_TRUE(eventually([&] { return !alarmsOf(later).empty(); })) << server->output();
    EXPECT_EQ(alarmsOf(later), fmt::format("{}\t200\n", utcText(startedAt + 1)));
    EXPECT_TRUE(eventually([&] { return alarmsOf(marked).find("\t201\n") != std::string::npos; }));

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// Each upload's answers, as "name bundle b: 503x12 200x1", one line per bundle.
std::string answersText(const std::map<std::string, std::map<int, int>>& seen)
{
    std::string text;
    for (const auto& [upload, statuses] : seen)
    {
        text += upload + ":";
        for (const auto& [status, count] : statuses)
            text += fmt::format(" {}x{}", status, count);
        text += "\n";
    }
    return text;
}

// The lines of a server's output that tell why it refused or stalled, at most 80 of them, so that a failure's
// message shows them ahead of the whole output.
std::string notableLines(const std::string& output)
{
    static constexpr const char* kMarks[] = {"Error",  "Warning", "Rejecting", "behind", "queue is full",
                                             "Cannot", "failed",  "Failed",    "retry",  "cycle"};
    std::istringstream lines(output);
    std::string line;
    std::string text = "--- the server's notable lines:\n";
    int kept = 0;
    while (std::getline(lines, line) && kept < 80)
        for (const char* mark : kMarks)
            if (line.find(mark) != std::string::npos)
            {
                text += line + "\n";
                ++kept;
                break;
            }
    return text;
}

// What a database holds of the uploads, without the ids the writers chose: each event with its computer,
// process, operation and names; each process with its computer, start and image; and how many module,
// module path, seen module, directory and file rows there are.
std::string storedRows(const vqtest::ShippedDataAccess& database)
{
    return database.query("SELECT g.name, p.systemPid, e.opcode, COALESCE(d.dirName, '-'), COALESCE(f.fileName, '-') "
                          "FROM events e JOIN clients_groups g ON g.id = e.client JOIN processes p ON p.processId = "
                          "e.process LEFT JOIN directories d ON d.dirId = e.dirId LEFT JOIN files f ON f.fileId = "
                          "e.fileId ORDER BY 1, 2, 3, 4, 5") +
           database.query("SELECT g.name, p.systemPid, p.start, HEX(m.sha1), HEX(m.sha256) FROM processes p JOIN "
                          "clients_groups g ON g.id = p.clientId JOIN modules m ON m.moduleId = p.moduleId ORDER BY "
                          "1, 2") +
           database.query("SELECT (SELECT COUNT(*) FROM modules), (SELECT COUNT(*) FROM module_paths), (SELECT "
                          "COUNT(*) FROM seen_modules), (SELECT COUNT(*) FROM directories), (SELECT COUNT(*) FROM "
                          "files)");
}

TEST_F(IngestionEndToEnd, ManyComputersUploadingAtOnceStoreTheRowsThatOneCycleAtATimeStores)
{
    // Eight computers' bundles share images and a folder, so that cycles writing at once meet on the same
    // module, path and name rows.
    constexpr int kComputers = 8;
    constexpr int kBundles = 3;
    const std::int64_t startedAt = std::time(nullptr) - 65;
    const auto computerName = [](int c) { return fmt::format("many-pc-{}", c); };
    const auto bundle = [&](int c, int b) {
        const std::uint32_t pid = static_cast<std::uint32_t>(1000 * (c + 1) + 10 * b);
        return bundleOf({{pid, "tool.exe"}, {pid + 1, "shared.exe"}, {pid + 2, fmt::format("own{}.exe", c)}},
                        startedAt + b);
    };
    const std::size_t total = static_cast<std::size_t>(kComputers * kBundles);
    // Each computer's first status poll at once: the server may hold each one open for a while.
    const auto pollAll = [&](const vqtest::ShippedDataAccess& database) {
        std::vector<std::thread> polls;
        for (int c = 0; c < kComputers; ++c)
            polls.emplace_back([&, c] { pollOn(database, computerName(c)); });
        for (std::thread& polling : polls)
            polling.join();
    };

    // One cycle at a time, the bundles one after the other.
    {
        std::unique_ptr<ServerProcess> server = startServer({"VQ_Server_queueThreadCount=1"});
        pollAll(data);
        for (int b = 0; b < kBundles; ++b)
            for (int c = 0; c < kComputers; ++c)
                ASSERT_EQ(uploadAsAgent(computerName(c), bundle(c, b)), 200) << server->output();
        ASSERT_TRUE(
            eventually([&] { return filesBelow("EventsBackup") == total && filesBelow("UnprocessedEvents") == 0; },
                       kProcessingBound))
            << stateText() << server->output();
        server->signal(SIGTERM);
        EXPECT_EQ(server->finish(), 0) << server->output();
    }
    const std::string oneAtATime = storedRows(data);
    ASSERT_NE(oneAtATime.find("many-pc-7\t8020\t"), std::string::npos) << oneAtATime;

    // A fresh server and database, a Server Pool thread for each computer, and every computer uploading at
    // the same moment.
    vqtest::TempDir otherDir;
    vqtest::ShippedDataAccess other{"ingest_many"};
    std::unique_ptr<ServerProcess> server = startServerOn(otherDir.path(), other, {"VQ_Server_queueThreadCount=8"});
    pollAll(other);
    std::vector<std::thread> agents;
    std::atomic<int> answered{0};
    // What each computer's uploads were answered, for a failure's message: a refusal's status says which
    // bound held the bundle back.
    std::mutex seenMutex;
    std::map<std::string, std::map<int, int>> seen;
    for (int c = 0; c < kComputers; ++c)
        agents.emplace_back([&, c] {
            for (int b = 0; b < kBundles; ++b)
                // A 503 asks the agent to send the bundle again later.
                if (eventually(
                        [&] {
                            const int status = upload(computerName(c), bundle(c, b));
                            std::lock_guard lock(seenMutex);
                            ++seen[fmt::format("{} bundle {}", computerName(c), b)][status];
                            return status == 200;
                        },
                        kProcessingBound))
                    ++answered;
        });
    for (std::thread& agent : agents)
        agent.join();
    ASSERT_EQ(answered.load(), static_cast<int>(total))
        << answersText(seen)
        << other.query("SELECT g.id, g.name, c.removed FROM clients_groups g LEFT JOIN clients c ON c.client_id "
                       "= g.id WHERE g.name LIKE 'many-pc-%'")
        << "backed up: " << filesBelowIn(otherDir.path(), "EventsBackup")
        << ", unprocessed: " << filesBelowIn(otherDir.path(), "UnprocessedEvents") << "\n"
        << notableLines(server->output()) << "--- the server's whole output:\n"
        << server->output();
    ASSERT_TRUE(eventually(
        [&] {
            return filesBelowIn(otherDir.path(), "EventsBackup") == total &&
                   filesBelowIn(otherDir.path(), "UnprocessedEvents") == 0;
        },
        kProcessingBound))
        << "backed up: " << filesBelowIn(otherDir.path(), "EventsBackup")
        << ", unprocessed: " << filesBelowIn(otherDir.path(), "UnprocessedEvents") << "\n"
        << "--- what the database's sessions do:\n"
        << other.query("SELECT id, db, command, time, state, LEFT(info, 200) FROM information_schema.processlist "
                       "WHERE command <> 'Sleep' OR db = DATABASE()")
        << other.query("SELECT trx_mysql_thread_id, trx_state, trx_started, trx_wait_started, LEFT(trx_query, 200) "
                       "FROM information_schema.innodb_trx")
        << notableLines(server->output()) << "--- the server's whole output:\n"
        << server->output();
    EXPECT_EQ(filesBelowIn(otherDir.path(), "CorruptedPackages"), 0u);
    EXPECT_EQ(storedRows(other), oneAtATime);
    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

TEST_F(IngestionEndToEnd, ARuleThatKillsSendsTheKillToTheWaitingAgent)
{
    const int killer = servertest::storeImageRule(data, "kill start", "killme.exe", {"KillProcess"});
    std::unique_ptr<ServerProcess> server = startServer();
    // The agent waits for its jobs while it uploads, as agents do.
    std::future<std::string> waiting =
        std::async(std::launch::async, [this] { return pollForJobs("kill-rule-pc", 90); });
    ASSERT_TRUE(eventually([&] {
        return !data.query("SELECT id FROM clients_groups WHERE name = 'kill-rule-pc'").empty();
    })) << server->output();

    const std::int64_t startedAt = std::time(nullptr) - 65;
    ASSERT_EQ(uploadAsAgent("kill-rule-pc", bundleOf({{300, "killme.exe"}, {301, "plain.exe"}}, startedAt)), 200)
        << stateText() << server->output();
    ASSERT_TRUE(eventually([&] { return !alarmsOf(killer).empty(); }, kProcessingBound))
        << stateText() << server->output();

    // The held poll answers with the job.
    const std::string jobs = waiting.get();
    ASSERT_NE(jobs.find("killProcess"), std::string::npos) << jobs << server->output();
    EXPECT_NE(jobs.find("\"pid\":300"), std::string::npos) << jobs;
    EXPECT_EQ(jobs.find("\"pid\":301"), std::string::npos) << "only the process the rule names is killed: " << jobs;
    EXPECT_TRUE(server->waitForOutput("Rule kill process: process 300 on machine")) << server->output();

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// Holds write locks on the tables the writer stores rows in, so that processing waits while it is held.
class HeldTables
{
public:
    HeldTables(const vqtest::MariaDbDatabase& database, const std::string& tables)
        : m_connection(m_driver.createConnection(database.settings(), m_log, vqtest::realTime()))
    {
        m_connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "LOCK TABLES " + tables));
    }
    ~HeldTables() { release(); }

    // Ends the other sessions on the database: those of a killed server would otherwise go on with their
    // statements once the tables are free.
    void endOtherSessions(const std::string& databaseName)
    {
        auto rows = m_connection->createStatement()->executeQuery(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" +
                                                             databaseName + "' AND ID <> CONNECTION_ID()"));
        std::vector<std::int64_t> sessions;
        while (rows && rows->next())
            sessions.push_back(rows->getInt64(0));
        for (std::int64_t session : sessions)
        {
            // A session may end by itself meanwhile; KILL then finds no such thread.
            try
            {
                m_connection->createStatement()->execute(
                    dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "KILL " + std::to_string(session)));
            }
            catch (const std::exception&)
            {
            }
        }
    }

    void release()
    {
        if (m_connection)
            m_connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "UNLOCK TABLES"));
        m_connection.reset();
    }

private:
    vqtest::RecordingReporter m_log;
    dbc::my_sql::DriverImpl m_driver;
    std::unique_ptr<dbc::Connection> m_connection;
};

TEST_F(IngestionEndToEnd, AKillDuringUploadsLosesNoAdmittedBundleAndStoresNoneTwice)
{
    const std::int64_t startedAt = std::time(nullptr) - 65;
    constexpr std::uint32_t kFirstPid = 5000;
    std::mutex mutex;
    std::set<std::uint32_t> admitted;
    std::uint32_t sent = 0;
    std::optional<HeldTables> held;
    {
        std::unique_ptr<ServerProcess> server = startServer();
        poll("kill-pc");
        poll("kill-pc-2");
        ASSERT_EQ(uploadAsAgent("kill-pc", bundleOf({{kFirstPid, "first.exe"}}, startedAt)), 200) << server->output();
        admitted.insert(kFirstPid);
        ASSERT_TRUE(eventually([&] { return eventRowsByPid().size() == 1 && filesBelow("EventsBackup") == 1; },
                               kProcessingBound))
            << stateText() << server->output();

        // The cycles store their rows but cannot record their end while two computers upload one bundle after
        // the other, and the server is killed: the restart removes what the cut-short cycles stored and stores
        // their bundles again, each once.
        held.emplace(data.database(), "ingestion_stored_bundles WRITE");
        std::atomic<bool> stop{false};
        std::vector<std::thread> agents;
        for (std::uint32_t agent = 0; agent < 2; ++agent)
            agents.emplace_back([&, agent] {
                for (std::uint32_t i = 1; !stop; ++i)
                {
                    const std::uint32_t pid = kFirstPid + agent * 10000 + i;
                    const int status = upload(agent == 0 ? "kill-pc" : "kill-pc-2",
                                              bundleOf({{pid, "tool.exe"}, {pid + 100000, "other.exe"}}, startedAt));
                    std::lock_guard lock(mutex);
                    ++sent;
                    if (status == 200)
                        admitted.insert(pid);
                    else
                        return;
                }
            });
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return admitted.size() >= 20;
        })) << server->output();
        // Rows of the cut-short cycles are in the database when the server dies.
        ASSERT_TRUE(eventually([&] { return eventRowsByPid().size() > 1; }, kProcessingBound))
            << stateText() << server->output();
        server->signal(SIGKILL);
        EXPECT_EQ(server->finish(), -1);
        stop = true;
        for (std::thread& agent : agents)
            agent.join();
        held->endOtherSessions(data.database().name());
        held.reset();
    }
    ASSERT_GE(admitted.size(), 20u);

    std::unique_ptr<ServerProcess> restarted = startServer();
    // Every admitted bundle is stored; the restart reads the ones waiting in storage, and no bundle twice.
    EXPECT_TRUE(eventually(
        [&] {
            const std::map<std::uint32_t, int> rows = eventRowsByPid();
            for (std::uint32_t pid : admitted)
                if (!rows.contains(pid))
                    return false;
            return filesBelow("UnprocessedEvents") == 0;
        },
        kProcessingBound))
        << stateText() << restarted->output();
    const std::map<std::uint32_t, int> rows = eventRowsByPid();
    // Each process's start and its file, once.
    for (const auto& [pid, count] : rows)
        EXPECT_EQ(count, 2) << "pid " << pid;
    for (std::uint32_t pid : admitted)
    {
        if (pid == kFirstPid)
            continue;
        EXPECT_EQ(rows.count(pid + 100000), 1u) << "pid " << pid + 100000;
    }
    // A bundle whose upload the kill cut off may have been stored without an answer; at most one per agent.
    EXPECT_LE(rows.size(), 1 + 2 * admitted.size() + 2 * 2);
    EXPECT_EQ(filesBelow("CorruptedPackages"), 0u);
    // The rows found at the kill were those of the cut-short cycles, which the restart removed.
    EXPECT_NE(restarted->output().find("Removed what an interrupted processing cycle of computer"), std::string::npos)
        << restarted->output();
    restarted->signal(SIGTERM);
    EXPECT_EQ(restarted->finish(), 0) << restarted->output();
}

TEST_F(IngestionEndToEnd, ASaturatedPoolAnswers503ToNewComputersAndRecoversByItself)
{
    // One processing thread and room for one waiting task.
    std::unique_ptr<ServerProcess> server = startServer({"VQ_Server_queueThreadCount=1", "VQ_Server_queueSizeLimit=1"});
    for (const char* computer : {"busy-a", "busy-b", "busy-c"})
        poll(computer);
    const std::int64_t startedAt = std::time(nullptr) - 65;

    HeldTables held(data.database(), "rules WRITE, events WRITE, processes WRITE");
    // The only thread waits on the tables with busy-a's bundle. Its admission checks run before the queue
    // is full: a 503 here is the database away for a moment (a cluster's stall), which an agent sends again.
    ASSERT_EQ(uploadAsAgent("busy-a", bundleOf({{1, "a.exe"}}, startedAt)), 200) << server->output();
    // busy-b's task waits in the queue once the thread has taken busy-a's; until then the queue is full.
    ASSERT_TRUE(eventually([&] {
        return upload("busy-b", bundleOf({{2, "b.exe"}}, startedAt)) == 200;
    })) << server->output();

    // The queue is full: a computer without queued bundles is turned away, one with queued bundles is not.
    EXPECT_EQ(upload("busy-c", bundleOf({{3, "c.exe"}}, startedAt)), 503);
    EXPECT_EQ(upload("busy-c", bundleOf({{3, "c.exe"}}, startedAt)), 503);
    EXPECT_EQ(uploadAsAgent("busy-b", bundleOf({{4, "b.exe"}}, startedAt)), 200);
    EXPECT_NE(server->output().find("The queue is full. Can't accept more data. (busy-c)"), std::string::npos)
        << stateText() << server->output();

    held.release();
    // Once the queue has drained the turned-away computer is admitted again, and nothing admitted was lost.
    ASSERT_TRUE(eventually(
        [&] {
            return upload("busy-c", bundleOf({{3, "c.exe"}}, startedAt)) == 200;
        },
        kProcessingBound))
        << stateText() << server->output();
    EXPECT_TRUE(eventually([&] { return eventRowsByPid().size() == 4; }, kProcessingBound)) << server->output();
    EXPECT_EQ(eventRowsByPid(), (std::map<std::uint32_t, int>{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));
    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

}  // namespace
