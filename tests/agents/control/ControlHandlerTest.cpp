#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "db/mysql/MySQLException.h"
#include "support/Eventually.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using agentstest::FakeConnection;

namespace
{

constexpr const char* pollV1 = R"({"ping":{"major":4,"minor":2,"build":100}})";

// The handler on an I/O service that the test runs by hand, so every strand task has run when drain returns.
struct ControlFixture
{
    ControlFixture()
    {
        machines.add(3, "pc-3");
        machines.add(5, "pc-5");
        machines.add(7, "pc-7");
    }

    void drain()
    {
        io.restart();
        io.poll();
    }

    std::shared_ptr<FakeConnection> poll(const std::string& machine, const std::string& body = pollV1)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<FakeConnection>();
        const web::HttpReply reply =
            handler.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        EXPECT_EQ(reply.status, 102);
        // A new computer registers on the handler's own threads, whose work then lands on the I/O service.
        EXPECT_TRUE(vqtest::eventually([&] { return handler.registeringCount() == 0; }));
        drain();
        return connection;
    }

    bool waiting(int computerId)
    {
        bool result = false;
        handler.post([&] { result = handler.hasWaitingRequest(computerId); });
        drain();
        return result;
    }

    std::size_t pending()
    {
        std::size_t count = 0;
        handler.post([&] { count = handler.pendingJobCount(); });
        drain();
        return count;
    }

    // A job that answers with its own name when `answers` and records every computer it was offered to.
    control_channel::ControlJob job(const std::string& name, bool answers, std::vector<int>* offers = nullptr)
    {
        return
            [=](std::shared_ptr<web::IConnection> connection, const std::string&, int computerId, const std::string&) {
                if (connection->isReplied())
                    return false;
                if (offers)
                    offers->push_back(computerId);
                if (!answers)
                    return false;
                connection->reply(web::HttpReply(200, name));
                return true;
            };
    }

    boost::asio::io_context io;
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    agentstest::RecordingVersionStore versions;
    agentstest::RecordingStatusWriter statusWriter;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1'700'000'000LL * utils::kTicksPerSecond))};
    control_channel::ControlHandler handler{io, log, nullptr, &machines, &versions, &statusWriter, time};
};

// A directory whose database fails with the given error whenever a computer is looked up.
class ControlHandlerTestFailingMachines : public agentstest::FakeMachines
{
public:
    groups::INodePtr findOrAddMachine(const utils::MachineKey&, int) override
    {
        throw dbc::my_sql::MySQLException("database error", "HY000", code, "");
    }
    std::atomic<int> code = 2003;
};

TEST(ControlHandlerTest, APollTheDatabaseCannotRegisterIsAnswered503WhileTheDatabaseIsAway)
{
    boost::asio::io_context io;
    vqtest::RecordingReporter log;
    ControlHandlerTestFailingMachines machines;
    utils::SystemTimeSource systemTime;
    control_channel::ControlHandler handler{io, log, nullptr, &machines, nullptr, nullptr, systemTime};
    web::HttpRequest request;
    request.arguments.emplace_back("MACHINE", "new-pc");
    const std::string body = pollV1;
    // Away (cannot connect, gone, lock wait): the agent polls again later. Any other database error is no
    // outage and is answered as the error it is.
    for (const auto& [code, status] :
         std::vector<std::pair<int, int>>{{2003, 503}, {2006, 503}, {1205, 503}, {1146, 500}})
    {
        SCOPED_TRACE(code);
        machines.code = code;
        auto connection = std::make_shared<agentstest::FakeConnection>();
        const web::HttpReply reply =
            handler.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        EXPECT_EQ(reply.status, 102) << "the listener's thread does not wait for the registration";
        ASSERT_TRUE(vqtest::eventually([&] { return connection->isReplied(); }));
        EXPECT_EQ(connection->sent()->status, status);
    }
    EXPECT_TRUE(log.contains("Cannot register the polling computer new-pc: the database is unavailable."));
    // Each registration counts itself done just after its answer went out.
    EXPECT_TRUE(vqtest::eventually([&] { return handler.registeringCount() == 0; })) << handler.registeringCount();
}

TEST(ControlHandlerTest, StatusWithoutBodyOrMachineIsRefused)
{
    struct Case
    {
        const char* what;
        std::string body;
        std::optional<std::string> machine;
    };
    const std::vector<Case> cases = {
        {"empty body", "", "pc-3"},
        {"no MACHINE argument", pollV1, std::nullopt},
        {"empty MACHINE", pollV1, ""},
        {"separator alone", pollV1, ":"},
        {"unreadable UUID and no name", pollV1, ":not-a-uuid"},
    };
    for (const Case& c : cases)
    {
        ControlFixture f;
        web::HttpRequest request;
        if (c.machine)
            request.arguments.emplace_back("MACHINE", *c.machine);
        auto connection = std::make_shared<FakeConnection>();
        const web::HttpReply reply =
            f.handler.handleStatus(request, web::HttpRequestBodyView{c.body.c_str(), c.body.size()}, connection);
        f.drain();
        EXPECT_EQ(reply.status, 400) << c.what;
        EXPECT_EQ(reply.getHeaderValues("Content-Type"), std::vector<std::string>{"text/html"}) << c.what;
        EXPECT_TRUE(f.log.contains("Cannot get argument for getting status")) << c.what;
        EXPECT_TRUE(f.statusWriter.polls.empty()) << c.what;
    }
}

TEST(ControlHandlerTest, PollWaitsRecordsPollAndRegistersComputerWithKindTwo)
{
    ControlFixture f;
    auto connection = f.poll("pc-new:6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f");
    EXPECT_FALSE(connection->isReplied());
    ASSERT_EQ(f.machines.kinds, std::vector<int>{2});
    EXPECT_EQ(f.statusWriter.polls, std::vector<int>{8});
    EXPECT_TRUE(f.waiting(8));
}

TEST(ControlHandlerTest, VersionIsWrittenOnlyWhenItChanges)
{
    ControlFixture f;
    f.poll("pc-3", R"({"ping":{"major":4,"minor":2,"build":100}})");
    f.poll("pc-3", R"({"ping":{"major":4,"minor":2,"build":100,"fileHashType":0}})");
    f.poll("pc-3", R"({"ping":{"major":4,"minor":2,"build":101,"fileHashType":2}})");
    f.poll("pc-3", R"({"ping":{"major":4,"minor":2,"build":101,"fileHashType":2}})");
    ASSERT_EQ(f.versions.writes.size(), 2u);
    EXPECT_EQ(f.versions.writes[0].second, (control_channel::AgentVersion{4, 2, 100, 0}));
    EXPECT_EQ(f.versions.writes[1].second, (control_channel::AgentVersion{4, 2, 101, 2}));
    EXPECT_EQ(f.versions.writes[1].first, 3);
    EXPECT_EQ(f.statusWriter.polls.size(), 4u);
}

TEST(ControlHandlerTest, UnreadableVersionStillRunsJobs)
{
    const std::vector<std::string> bodies = {
        R"({"status":1})",
        R"({"ping":{"major":4,"minor":2}})",
        R"({"ping":{"major":"4","minor":2,"build":1}})",
        R"({"ping":7})",
        "not json",
    };
    for (const std::string& body : bodies)
    {
        ControlFixture f;
        f.handler.submitJob(3, "job", f.job("job", true));
        f.drain();
        auto connection = f.poll("pc-3", body);
        EXPECT_EQ(connection->body(), "job") << body;
        EXPECT_TRUE(f.versions.writes.empty()) << body;
        EXPECT_EQ(f.statusWriter.polls, std::vector<int>{3}) << body;
        EXPECT_TRUE(f.log.contains("parseVersion")) << body;
    }
}

TEST(ControlHandlerTest, JobForWaitingComputerIsOfferedOnceAndNeverQueued)
{
    ControlFixture f;
    auto first = f.poll("pc-7");
    std::vector<int> offers;
    f.handler.submitJob(7, "declines", f.job("declines", false, &offers));
    f.drain();
    EXPECT_EQ(offers, std::vector<int>{7});
    EXPECT_EQ(f.pending(), 0u);
    EXPECT_TRUE(f.waiting(7)) << "a declined offer leaves the request waiting";

    f.handler.submitJob(7, "answers", f.job("answers", true));
    f.drain();
    EXPECT_EQ(first->body(), "answers");
    EXPECT_FALSE(f.waiting(7));

    f.poll("pc-7");
    EXPECT_EQ(offers.size(), 1u) << "the declined job was dropped, not queued";
}

TEST(ControlHandlerTest, SubmissionForSeveralComputersReachesOnlyTheFirstToTakeIt)
{
    ControlFixture f;
    std::vector<int> offers;
    f.handler.submitJob(std::vector<int>{3, 5}, "shared", f.job("shared", true, &offers));
    f.drain();
    EXPECT_EQ(f.pending(), 2u);

    auto five = f.poll("pc-5");
    EXPECT_EQ(five->body(), "shared");
    EXPECT_EQ(f.pending(), 0u) << "the record of computer 3 goes with the accepted one";
    auto three = f.poll("pc-3");
    EXPECT_FALSE(three->isReplied());
    EXPECT_EQ(offers, std::vector<int>{5});
}

TEST(ControlHandlerTest, SubmissionStopsAtFirstWaitingComputerEvenWhenItDeclines)
{
    ControlFixture f;
    f.poll("pc-5");
    std::vector<int> offers;
    f.handler.submitJob(std::vector<int>{3, 5, 7}, "declines", f.job("declines", false, &offers));
    f.drain();
    EXPECT_EQ(offers, std::vector<int>{5});
    EXPECT_EQ(f.pending(), 0u);
}

TEST(ControlHandlerTest, PendingJobsAreOfferedOldestFirstAndBeatBroadcastJobs)
{
    ControlFixture f;
    std::vector<int> offers;
    f.handler.submitJob(control_channel::IControlHandler::allComputers, "b-broadcast", f.job("broadcast", true));
    f.handler.submitJob(3, "first", f.job("first", false, &offers));
    f.handler.submitJob(3, "second", f.job("second", true));
    f.handler.submitJob(3, "third", f.job("third", true));
    f.drain();

    EXPECT_EQ(f.poll("pc-3")->body(), "second");
    EXPECT_EQ(f.poll("pc-3")->body(), "third");
    EXPECT_EQ(f.poll("pc-3")->body(), "broadcast");
    EXPECT_EQ(offers, (std::vector<int>{3, 3, 3})) << "the declining job stays and is offered on every poll";
}

TEST(ControlHandlerTest, BroadcastJobsReachWaitingComputersStayAndReplaceByName)
{
    ControlFixture f;
    auto three = f.poll("pc-3");
    auto five = f.poll("pc-5");
    f.handler.submitJob(std::vector<int>{3, control_channel::IControlHandler::allComputers}, "news",
                        f.job("old news", true));
    f.drain();
    EXPECT_EQ(three->body(), "old news");
    EXPECT_EQ(five->body(), "old news");
    EXPECT_FALSE(f.waiting(3));
    EXPECT_EQ(f.pending(), 0u) << "the other ids of a broadcast list are ignored";

    f.handler.submitJob(control_channel::IControlHandler::allComputers, "news", f.job("fresh news", true));
    f.handler.submitJob(control_channel::IControlHandler::allComputers, "a-silent", f.job("silent", false));
    f.drain();
    EXPECT_EQ(f.poll("pc-7")->body(), "fresh news");
    EXPECT_EQ(f.poll("pc-7")->body(), "fresh news") << "a broadcast job is never used up";
}

TEST(ControlHandlerTest, SecondPollReplacesTheFirstWithoutAnsweringIt)
{
    ControlFixture f;
    auto first = f.poll("pc-3");
    auto second = f.poll("pc-3");
    f.handler.submitJob(3, "job", f.job("job", true));
    f.drain();
    EXPECT_FALSE(first->isReplied()) << "the first ends with its own time-out";
    EXPECT_EQ(second->body(), "job");
}

TEST(ControlHandlerTest, AnsweredRequestsNoLongerCountAsWaiting)
{
    ControlFixture f;
    // The connection's own time-out answered the held request before the job came.
    auto timedOut = f.poll("pc-3");
    timedOut->reply(web::HttpReply::stockReply(408));
    f.handler.submitJob(3, "after time-out", f.job("after time-out", true));
    f.drain();
    EXPECT_EQ(f.pending(), 1u) << "queued, not lost on the answered request";
    EXPECT_EQ(f.poll("pc-3")->body(), "after time-out");

    // A job that answers a poll but stays queued leaves nothing behind to wait on.
    const control_channel::ControlJob answersAndStays = [](std::shared_ptr<web::IConnection> connection,
                                                           const std::string&, int, const std::string&) {
        if (!connection->isReplied())
            connection->reply(web::HttpReply(200, "again"));
        return false;
    };
    f.handler.submitJob(5, "stays", answersAndStays);
    f.drain();
    EXPECT_EQ(f.poll("pc-5")->body(), "again");
    EXPECT_FALSE(f.waiting(5));
    f.handler.submitJob(5, "next", f.job("next", true));
    f.drain();
    EXPECT_EQ(f.pending(), 2u);
}

TEST(ControlHandlerTest, AJobThatMeetsTheTimeOutOfTheRequestWaitsForTheNextPoll)
{
    ControlFixture f;
    f.poll("pc-3");
    int offers = 0;
    // The first offer finds the request answered by its time-out while the job runs.
    const control_channel::ControlJob job = [&offers](std::shared_ptr<web::IConnection> connection, const std::string&,
                                                      int, const std::string&) {
        if (++offers == 1)
            connection->reply(web::HttpReply::stockReply(408));
        if (connection->isReplied())
            return false;
        connection->reply(web::HttpReply(200, "late job"));
        return true;
    };
    f.handler.submitJob(3, "late", job);
    f.drain();
    EXPECT_EQ(f.pending(), 1u);
    EXPECT_FALSE(f.waiting(3));
    EXPECT_EQ(f.poll("pc-3")->body(), "late job");
    EXPECT_EQ(f.pending(), 0u);
}

TEST(ControlHandlerTest, ReplyToWaitingRequestUsesTheRequestUp)
{
    ControlFixture f;
    auto connection = f.poll("pc-5");
    bool unknown = true;
    bool known = false;
    f.handler.post([&] {
        unknown = f.handler.replyToWaitingRequest(3, web::HttpReply(200, "x"));
        known = f.handler.replyToWaitingRequest(5, web::HttpReply(200, "direct"));
    });
    f.drain();
    EXPECT_FALSE(unknown);
    EXPECT_TRUE(known);
    EXPECT_EQ(connection->body(), "direct");
    EXPECT_FALSE(f.waiting(5));
}

TEST(ControlHandlerTest, ThrowingJobIsContainedAndTheChannelGoesOn)
{
    ControlFixture f;
    f.handler.submitJob(3, "throws",
                        [](std::shared_ptr<web::IConnection>, const std::string&, int, const std::string&) -> bool {
                            throw std::runtime_error("broken job");
                        });
    f.handler.submitJob(3, "works", f.job("works", true));
    f.drain();
    EXPECT_EQ(f.poll("pc-3")->body(), "works");
    EXPECT_TRUE(f.log.contains("broken job"));
}

TEST(ControlHandlerTest, PostConcurrentNeverRunsInsideTheCall)
{
    ControlFixture f;
    bool ran = false;
    f.handler.postConcurrent([&] { ran = true; });
    EXPECT_FALSE(ran);
    f.drain();
    EXPECT_TRUE(ran);
}

TEST(ControlHandlerTest, SweepDropsRecordsOfferedMoreThanThreeHoursAgo)
{
    ControlFixture f;
    std::vector<std::string> order;
    f.handler.addHousekeepingCallback([&] { order.push_back("second callback"); });
    f.handler.submitJob(3, "old", f.job("old", false));
    f.drain();
    f.time.advance(utils::Ticks(utils::kTicksPerHour));
    f.handler.submitJob(5, "exactly three hours", f.job("x", false));
    f.handler.submitJob(7, "younger", f.job("y", false));
    f.drain();
    f.time.advance(utils::Ticks(2 * utils::kTicksPerHour));
    f.poll("pc-7");  // refreshes the offer time of 7's record

    f.time.advance(utils::Ticks(utils::kTicksPerHour));
    f.handler.runHousekeeping();
    f.drain();
    EXPECT_EQ(f.pending(), 2u);
    EXPECT_TRUE(f.log.contains("Removed 1 outstanding task(s) out of 3 total."));
    EXPECT_EQ(order, std::vector<std::string>{"second callback"});

    f.log.clear();
    f.time.advance(utils::Ticks(1));
    f.handler.runHousekeeping();
    f.drain();
    EXPECT_EQ(f.pending(), 1u) << "only the record refreshed by a poll is left";
    EXPECT_TRUE(f.log.contains("Removed 1 outstanding task(s) out of 2 total."));
}

TEST(ControlHandlerTest, HousekeepingPeriodComesFromTheConfiguration)
{
    vqtest::TempDir dir;
    const auto ini = dir.path() / "server.ini";
    std::ofstream(ini) << "[Server]\nRemediationTimeout=60\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
    boost::asio::io_context io;
    agentstest::FakeMachines machines;
    utils::SystemTimeSource systemTime;
    control_channel::ControlHandler configured(io, log, &configuration, &machines, nullptr, nullptr, systemTime);
    EXPECT_EQ(configured.housekeepingPeriodSeconds(), 60);
    control_channel::ControlHandler defaulted(io, log, nullptr, &machines, nullptr, nullptr, systemTime);
    EXPECT_EQ(defaulted.housekeepingPeriodSeconds(), 7200);
}

TEST(ControlHandlerTest, TasksQueuedBeforeDestructionFindTheHandlerGone)
{
    boost::asio::io_context io;
    agentstest::FakeMachines machines;
    bool ran = false;
    {
        utils::SystemTimeSource systemTime;
        control_channel::ControlHandler handler(io, DummyIReporting::instance(), nullptr, &machines, nullptr, nullptr,
                                                systemTime);
        handler.post([&] { ran = true; });
        handler.submitJob(1, "job", [](std::shared_ptr<web::IConnection>, const std::string&, int, const std::string&) {
            return true;
        });
    }
    io.poll();
    EXPECT_FALSE(ran);
}

}  // namespace

namespace
{

TEST(ControlHandlerTimerTest, EachExpiryRunsTheCallbacksAndArmsTheNextPeriod)
{
    // The shortest period there is: each run_one returns when the timer has expired once.
    vqtest::TempDir dir;
    const auto ini = dir.path() / "server.ini";
    std::ofstream(ini) << "[Server]\nRemediationTimeout=1\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
    boost::asio::io_context io;
    agentstest::FakeMachines machines;
    utils::SystemTimeSource systemTime;
    control_channel::ControlHandler handler(io, log, &configuration, &machines, nullptr, nullptr, systemTime);
    int runs = 0;
    handler.addHousekeepingCallback([&] { ++runs; });
    EXPECT_EQ(io.run_one(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(io.run_one(), 1u);
    EXPECT_EQ(runs, 2);
}

TEST(ControlHandlerTimerTest, APeriodThatIsNotPositiveIsRefusedForTheDefault)
{
    for (const char* value : {"0", "-5"})
    {
        vqtest::TempDir dir;
        const auto ini = dir.path() / "server.ini";
        std::ofstream(ini) << "[Server]\nRemediationTimeout=" << value << "\n";
        vqtest::RecordingReporter log;
        utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
        boost::asio::io_context io;
        agentstest::FakeMachines machines;
        utils::SystemTimeSource systemTime;
        control_channel::ControlHandler handler(io, log, &configuration, &machines, nullptr, nullptr, systemTime);
        EXPECT_EQ(handler.housekeepingPeriodSeconds(), 7200) << value;
        EXPECT_TRUE(
            log.contains(std::string("Server.RemediationTimeout must be a positive number of seconds, not ") + value))
            << value;
        // Nothing is due now: a spinning timer would have run at once.
        EXPECT_EQ(io.poll(), 0u) << value;
    }
}

}  // namespace

namespace
{

// Agents polling and servers submitting from many threads at once, with the I/O service on several
// threads: every job reaches its computer exactly once and no request is answered twice.
TEST(ControlHandlerConcurrencyTest, EveryJobIsDeliveredOnceUnderConcurrentPollsAndSubmissions)
{
    constexpr int computers = 8;
    constexpr int jobsPerComputer = 40;
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    agentstest::FakeMachines machines;
    for (int id = 1; id <= computers; ++id)
        machines.add(id, "pc-" + std::to_string(id));
    vqtest::RecordingReporter log;
    utils::SystemTimeSource systemTime;
    control_channel::ControlHandler handler(io, log, nullptr, &machines, nullptr, nullptr, systemTime);
    std::vector<std::thread> ioThreads;
    for (int i = 0; i < 4; ++i)
        ioThreads.emplace_back([&] { io.run(); });

    std::array<std::atomic<int>, computers + 1> delivered{};
    std::vector<std::thread> submitters;
    for (int s = 0; s < 2; ++s)
        submitters.emplace_back([&, s] {
            for (int n = s; n < jobsPerComputer * computers; n += 2)
            {
                const int id = 1 + n % computers;
                handler.submitJob(id, "job",
                                  [&delivered](std::shared_ptr<web::IConnection> connection, const std::string&,
                                               int computerId, const std::string&) {
                                      if (connection->isReplied())
                                          return false;
                                      connection->reply(web::HttpReply(200, "job"));
                                      ++delivered[computerId];
                                      return true;
                                  });
            }
        });

    std::atomic<bool> failed{false};
    std::vector<std::thread> agents;
    for (int id = 1; id <= computers; ++id)
        agents.emplace_back([&, id] {
            const std::string body = R"({"ping":{"major":1,"minor":0,"build":1}})";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (delivered[id].load() < jobsPerComputer && std::chrono::steady_clock::now() < deadline)
            {
                web::HttpRequest request;
                request.arguments.emplace_back("MACHINE", "pc-" + std::to_string(id));
                auto connection = std::make_shared<FakeConnection>();
                handler.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
                // An agent holds its poll until it is answered, or gives up on it when all work arrived.
                while (!connection->isReplied() && delivered[id].load() < jobsPerComputer &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                if (connection->replyCalls() > 1)
                    failed = true;
            }
        });

    for (auto& t : submitters)
        t.join();
    for (auto& t : agents)
        t.join();
    work.reset();
    io.stop();
    for (auto& t : ioThreads)
        t.join();

    EXPECT_FALSE(failed.load()) << "a status request was answered twice";
    for (int id = 1; id <= computers; ++id)
        EXPECT_EQ(delivered[id].load(), jobsPerComputer) << "computer " << id;
}

}  // namespace
