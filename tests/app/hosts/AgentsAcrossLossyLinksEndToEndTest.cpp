// The running server on a test host of its own, its MariaDB on another, and agents on a third host that reach
// the server only across a slow link (about 100 ms round trip) that also loses 2 % of the packets each way.
// Agents upload bundles with their UUIDs and send a bundle again whenever they got no answer, or lost the one
// they got; others keep a status poll waiting. Afterwards every bundle answered 200 is stored exactly once,
// none twice, and every status poll was answered by a job or ended with the connection's time-out, on time.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/AgentState.h"
#include "support/BundleBuilder.h"
#include "support/EventRowsByPid.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/PrivateMariaDb.h"
#include "support/TempDir.h"
#include "support/TestHosts.h"
#include "tests/app/ServerProcess.h"

// A namespace of its own: the programs build as one unit with the other tests of this folder.
namespace lossylinks
{
namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using servertest::ServerProcess;
using vqtest::eventually;

constexpr const char* kDatabase = "vq_lossy";
constexpr const char* kUser = "vq";
constexpr const char* kPassword = "vq-lossy";
// Each way of the agents' link: 50 ms and a little jitter, so about 100 ms round trip.
constexpr double kOneWayDelayMs = 50;
constexpr double kJitterMs = 5;
constexpr int kLossPercent = 2;
// The server's deadline for a whole connection: the time a waiting status poll is held before its 408.
constexpr std::chrono::seconds kConnectionTimeout{6};
// What a 408 may come later than the deadline: the handshake and a few retransmissions on a lossy link.
constexpr std::chrono::seconds kTimeoutSlack{5};
// An agent that has had no answer after this gives the request up (and sends the bundle again). One agent is
// impatient: on this link a lost segment or two take it past its bound, and it sends again while its first
// request may still be on its way to the server.
constexpr int kAgentGiveUpSeconds = 15;
constexpr int kImpatientAgent = 1;
constexpr int kImpatientGiveUpSeconds = 1;
constexpr int kAttemptsPerBundle = 8;
constexpr int kBundlesPerAgent = 60;
constexpr int kUploadingAgents = 4;
constexpr int kWaitingAgents = 6;
// Every third admitted bundle the agent acts as if the 200 was lost on the way and sends the bundle again.
constexpr int kAnswerLostEvery = 3;
constexpr std::chrono::minutes kStoreBound{2};

// How long the agents send: VQ_TEST_LOSSY_SECONDS (longer by hand), 25 in the test run.
std::chrono::seconds trafficLength()
{
    const char* text = std::getenv("VQ_TEST_LOSSY_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 25);
}

std::int64_t millisecondsOf(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// One request by curl: the HTTP status (0 when none came before the agent gave up), the body and the time.
struct Answer
{
    int status = 0;
    std::string body;
    Clock::duration took{};
};

Answer curlRequest(const std::string& method, const std::string& url, const fs::path& bodyFile, int giveUpSeconds)
{
    const auto start = Clock::now();
    // The status goes last, on a line of its own; "Expect:" keeps curl from waiting for a 100 Continue.
    const std::string output =
        servertest::shell(fmt::format("curl -sk -H 'Expect:' -H 'Content-Type: application/octet-stream' "
                                      "--max-time {} -X {} --data-binary @'{}' -w '\\n%{{http_code}}' '{}' 2>/dev/null",
                                      giveUpSeconds, method, bodyFile.string(), url));
    Answer answer;
    answer.took = Clock::now() - start;
    const std::size_t end = output.rfind('\n');
    if (end == std::string::npos)
        return answer;
    answer.status = std::atoi(output.c_str() + end + 1);
    answer.body = output.substr(0, end);
    return answer;
}

void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string randomUuid(std::mt19937_64& random)
{
    const std::uint64_t high = random();
    const std::uint64_t low = random();
    // Version 4, variant 1.
    return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xffff, high & 0xfff,
                       0x8000 | ((low >> 48) & 0x3fff), low & 0xffffffffffffULL);
}

// What the agents saw, shared by their threads.
struct Tally
{
    std::mutex mutex;
    std::set<std::uint32_t> admitted;
    int uploads = 0;
    int gaveUp = 0;
    // Sent again because no answer came in time, the server's deadline answered 408, or 503 refused it.
    int retriedNoAnswer = 0;
    int retriedTimeout = 0;
    int retriedRefused = 0;
    int retriedOther = 0;
    // Sent again after a 200, as if the answer had been lost; and what those got.
    int answerLostRetries = 0;
    int answerLostNot200 = 0;
    std::int64_t longestUploadMs = 0;

    int polls = 0;
    int pollJobs = 0;
    int pollTimeouts = 0;
    int pollUnanswered = 0;
    int pollOther = 0;
    std::map<int, int> otherStatuses;
    int pollTimeoutsEarly = 0;
    int pollTimeoutsLate = 0;
    std::int64_t longestJobAnswerMs = 0;
    std::int64_t shortestTimeoutMs = -1;
    std::int64_t longestTimeoutMs = 0;
    std::set<int> agentsThatWaited;
};

class AgentsAcrossLossyLinksEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
            GTEST_SKIP() << "no test hosts on this machine: " << *reason;
        hosts.emplace(std::vector<std::string>{"server", "db", "agents"});
        // This test is the agents: its sockets leave from their host, across the slow link.
        hosts->enter("agents");
        serverAddress = hosts->slowLink("agents", "server", kOneWayDelayMs, kJitterMs);
        database.emplace(hosts->launcher("db"), hosts->address("db"));
        ASSERT_TRUE(database->installed());
        ASSERT_TRUE(database->start()) << database->errorLog();
        database->sql(
            fmt::format("CREATE USER '{0}'@'%' IDENTIFIED BY '{1}'; GRANT ALL ON *.* TO '{0}'@'%'", kUser, kPassword));
        ServerProcess create({"--databaseSchemasCreate", "--dbms", "MySQL", "--wait", "1"}, environment(), std::nullopt,
                             hosts->launcher("server"));
        ASSERT_EQ(create.finish(), 0) << create.output();
    }

    std::vector<std::string> environment() const
    {
        return {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                "VQ_Service_UnitDirectory=" + (dir.path() / "units").string(),
                "VQ_Server_LogToFile=0",
                "VQ_Server_LoggingLevel=0",
                "VQ_Server_TalisoUsers=false",
                "VQ_Server_TalisoGroups=false",
                "VQ_Server_TalisoLogs=false",
                "VQ_Server_useUnsecureConnection=1",
                "VQ_Server_PortForWeb=" + std::to_string(webPort),
                "VQ_Server_PortForSecureWeb=0",
                "VQ_Server_PortForAgents=" + std::to_string(agentsPort),
                "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
                "VQ_Server_CertificatePasswordForAgents=secret",
                "VQ_Database_DBMS=MySQL",
                "VQ_MySql_Server=tcp://" + hosts->address("db") + ":" + std::to_string(database->port()),
                std::string("VQ_MySql_Database=") + kDatabase,
                std::string("VQ_MySql_User=") + kUser,
                std::string("VQ_MySql_Password=") + kPassword,
                "VQ_Server_SynchronousUploadWait=5s",
                "VQ_Server_ConnectionTimeout=" + std::to_string(kConnectionTimeout.count())};
    }

    std::string agentsUrl(const std::string& path) const
    {
        return "https://" + serverAddress + ":" + std::to_string(agentsPort) + path;
    }

    // Event rows per process pid.
    std::map<std::uint32_t, int> eventRowsByPid() const
    {
        return vqtest::eventRowsByPid(database->sql(vqtest::eventRowsByPidSql(kDatabase)));
    }

    // One agent's bundles, each with a pid and a UUID of its own, one after the other until the traffic ends;
    // the first agent waits for its bundles to be stored (the synchronous route), the others do not.
    void uploadingAgent(int agent, Clock::time_point end, Tally& tally)
    {
        std::mt19937_64 random(static_cast<std::uint64_t>(agent) + 1);
        const std::string computer = fmt::format("lossy-upload-{}", agent);
        const std::string route = agent == 0 ? "/EVENTS_WITH_UUID/SYNCHRONOUSLY/" : "/EVENTS_WITH_UUID/";
        const fs::path file = dir.path() / fmt::format("bundle-{}.pbd", agent);
        const std::int64_t startedAt = std::time(nullptr) - 65;
        // An agent polls its status first: the server knows the computer from then on.
        const fs::path ping = dir.path() / fmt::format("ping-{}.json", agent);
        writeFile(ping, vqtest::AgentState().body());
        for (int attempt = 0; attempt < kAttemptsPerBundle; ++attempt)
            if (curlRequest("POST", agentsUrl("/CONTROL/STATUS/" + computer), ping, kAgentGiveUpSeconds).status == 200)
                break;
        for (int b = 0; b < kBundlesPerAgent && Clock::now() < end; ++b)
        {
            const auto pid = static_cast<std::uint32_t>(10000 + agent * 1000 + b);
            writeFile(file, vqtest::processWithFileBundle(pid, startedAt));
            const std::string url = agentsUrl(route + computer + "/" + randomUuid(random));
            const int giveUp = agent == kImpatientAgent ? kImpatientGiveUpSeconds : kAgentGiveUpSeconds;
            bool admitted = false;
            for (int attempt = 0; attempt < kAttemptsPerBundle && !admitted; ++attempt)
            {
                const Answer answer = curlRequest("PUT", url, file, giveUp);
                std::lock_guard lock(tally.mutex);
                ++tally.uploads;
                tally.longestUploadMs = std::max(tally.longestUploadMs, millisecondsOf(answer.took));
                admitted = answer.status == 200;
                if (admitted)
                    tally.admitted.insert(pid);
                else if (answer.status == 0)
                    ++tally.retriedNoAnswer;
                else if (answer.status == 408)
                    ++tally.retriedTimeout;
                else if (answer.status == 503)
                    ++tally.retriedRefused;
                else
                {
                    ++tally.retriedOther;
                    ++tally.otherStatuses[answer.status];
                }
            }
            if (!admitted)
            {
                std::lock_guard lock(tally.mutex);
                ++tally.gaveUp;
                continue;
            }
            if (b % kAnswerLostEvery != 0)
                continue;
            const Answer again = curlRequest("PUT", url, file, kAgentGiveUpSeconds);
            std::lock_guard lock(tally.mutex);
            ++tally.uploads;
            ++tally.answerLostRetries;
            tally.answerLostNot200 += again.status == 200 ? 0 : 1;
            tally.longestUploadMs = std::max(tally.longestUploadMs, millisecondsOf(again.took));
        }
    }

    // One agent's status polls until the traffic ends: each answered by a job (acted upon, then polled again)
    // or, once nothing is left to do, held until the server's deadline answers 408.
    void waitingAgent(int agent, Clock::time_point end, Tally& tally)
    {
        vqtest::AgentState state;
        const std::string url = agentsUrl(fmt::format("/CONTROL/STATUS/lossy-waiting-{}", agent));
        const fs::path file = dir.path() / fmt::format("status-{}.json", agent);
        const int giveUp = static_cast<int>((kConnectionTimeout + kTimeoutSlack + std::chrono::seconds(10)).count());
        while (Clock::now() < end)
        {
            writeFile(file, state.body());
            const Answer answer = curlRequest("POST", url, file, giveUp);
            const std::int64_t took = millisecondsOf(answer.took);
            std::lock_guard lock(tally.mutex);
            ++tally.polls;
            if (answer.status == 200)
            {
                ++tally.pollJobs;
                tally.longestJobAnswerMs = std::max(tally.longestJobAnswerMs, took);
                state.act(answer.body);
            }
            else if (answer.status == 408)
            {
                ++tally.pollTimeouts;
                tally.agentsThatWaited.insert(agent);
                tally.shortestTimeoutMs = tally.shortestTimeoutMs < 0 ? took : std::min(tally.shortestTimeoutMs, took);
                tally.longestTimeoutMs = std::max(tally.longestTimeoutMs, took);
                // The deadline counts from the server's accept, after the connect's round trip.
                tally.pollTimeoutsEarly += answer.took < kConnectionTimeout - std::chrono::milliseconds(500) ? 1 : 0;
                tally.pollTimeoutsLate += answer.took > kConnectionTimeout + kTimeoutSlack ? 1 : 0;
            }
            else if (answer.status == 0)
                ++tally.pollUnanswered;
            else
            {
                ++tally.pollOther;
                ++tally.otherStatuses[answer.status];
            }
        }
    }

    std::optional<vqtest::TestHosts> hosts;
    std::optional<vqtest::PrivateMariaDb> database;
    std::string serverAddress;
    vqtest::TempDir dir;
    httptest::TestCertificates certificates{[this] {
        fs::create_directories(dir.path() / "certificates");
        return dir.path() / "certificates";
    }()};
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t webPort = vqtest::freeLocalPort();
};

TEST_F(AgentsAcrossLossyLinksEndToEnd, RetriedUploadsAreStoredOnceAndWaitingPollsEndByAJobOrTheirTimeOut)
{
    ServerProcess server({"--wait", "900", "--mockCloud"}, environment(), dir.path() / "server.log",
                         hosts->launcher("server"));
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    // The round trip as the wire filter gives it, before the loss begins.
    const std::vector<double> connects = vqtest::TestHosts::connectTimesMs(serverAddress, agentsPort, 20);
    ASSERT_GE(connects.size(), 10u);
    const double medianRoundTrip = connects[connects.size() / 2];
    EXPECT_GT(medianRoundTrip, 80.0) << "the agents' link is not slow";
    hosts->loss("agents", kLossPercent);

    Tally tally;
    const auto start = Clock::now();
    const auto end = start + trafficLength();
    {
        std::vector<std::jthread> agents;
        for (int agent = 0; agent < kUploadingAgents; ++agent)
            agents.emplace_back([this, agent, end, &tally] { uploadingAgent(agent, end, tally); });
        for (int agent = 0; agent < kWaitingAgents; ++agent)
            agents.emplace_back([this, agent, end, &tally] { waitingAgent(agent, end, tally); });
    }
    const auto trafficTook = Clock::now() - start;

    const std::set<std::uint32_t> admitted = tally.admitted;
    ASSERT_TRUE(eventually(
        [&] {
            const std::map<std::uint32_t, int> rows = eventRowsByPid();
            return std::all_of(admitted.begin(), admitted.end(), [&](std::uint32_t pid) { return rows.contains(pid); });
        },
        kStoreBound))
        << server.output();
    const std::map<std::uint32_t, int> rows = eventRowsByPid();
    std::size_t stored = 0;
    std::size_t duplicated = 0;
    for (const auto& [pid, count] : rows)
    {
        // A bundle stored once is its process start and its file.
        EXPECT_EQ(count, 2) << "pid " << pid;
        duplicated += count > 2 ? 1 : 0;
        stored += admitted.contains(pid) ? 1 : 0;
    }
    const std::size_t lost = admitted.size() - stored;
    const int retried = tally.retriedNoAnswer + tally.retriedTimeout + tally.retriedRefused + tally.retriedOther;

    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(duplicated, 0u);
    EXPECT_EQ(tally.gaveUp, 0);
    EXPECT_GE(admitted.size(), static_cast<std::size_t>(kUploadingAgents * 3));
    // A bundle sent again is a duplicate the server drops, and says 200 to.
    EXPECT_GT(tally.answerLostRetries, 0);
    EXPECT_EQ(tally.answerLostNot200, 0);
    // Every status poll was answered, by a job or by the deadline, and the deadline kept its time.
    EXPECT_GT(tally.pollJobs, 0);
    EXPECT_EQ(tally.pollUnanswered, 0);
    std::string others;
    for (const auto& [status, count] : tally.otherStatuses)
        others += fmt::format(" {} ({} times)", status, count);
    EXPECT_EQ(tally.pollOther, 0) << "other answers:" << others;
    EXPECT_EQ(tally.pollTimeoutsEarly, 0) << "shortest 408 after " << tally.shortestTimeoutMs << " ms";
    EXPECT_EQ(tally.pollTimeoutsLate, 0) << "longest 408 after " << tally.longestTimeoutMs << " ms";
    EXPECT_EQ(tally.agentsThatWaited.size(), static_cast<std::size_t>(kWaitingAgents))
        << "not every waiting agent came to wait for its deadline";

    std::cout << fmt::format(
                     "agents across {} % loss, round trip measured {:.0f} ms (min {:.0f}, max {:.0f}), {} s of "
                     "traffic: admitted {}, stored {}, lost {}, duplicated {}; {} uploads, retried {} (no answer {}, "
                     "408 {}, 503 {}, other {}{}), sent again after a 200 {}; longest upload answer {} ms; status "
                     "polls {}: answered by a job {} (longest {} ms), ended by the {} s deadline {} ({}-{} ms)",
                     kLossPercent, medianRoundTrip, connects.front(), connects.back(),
                     std::chrono::duration_cast<std::chrono::seconds>(trafficTook).count(), admitted.size(), stored,
                     lost, duplicated, tally.uploads, retried, tally.retriedNoAnswer, tally.retriedTimeout,
                     tally.retriedRefused, tally.retriedOther, others, tally.answerLostRetries, tally.longestUploadMs,
                     tally.polls, tally.pollJobs, tally.longestJobAnswerMs, kConnectionTimeout.count(),
                     tally.pollTimeouts, tally.shortestTimeoutMs, tally.longestTimeoutMs)
              << std::endl;

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0) << server.output();
}

}  // namespace
}  // namespace lossylinks
