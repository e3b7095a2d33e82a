/*
 * Runs web::AsyncRequestsHandler on real worker threads, but with a fake clock, a recorded log and
 * settings read from a temporary INI file. A test first calls configure(), then starts the handler
 * and hands it jobs through submit(), whose return value is the immediate answer: 102 once the job
 * is queued, or a refusal. The job's own reply arrives later on the FakeConnection, or through
 * fetchResult() once the request was accepted in the background. A Gate holds a worker busy so
 * that the contents of the queue are known while a test looks at them. Timers do not fire by
 * themselves here: a test advances the clock and then calls runDueTimers().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RecordingReporter.h"
#include "web/fakes/WebFakes.h"
#include "web/rest/AsyncRequestsHandler.h"

namespace
{

using namespace webtest;

// A temporary INI file for the pool's settings.
class AsyncFixture : public ::testing::Test
{
protected:
    // Has to run before anything else in a test, since the handler is null until then. It builds
    // the handler without starting it, which lets a test look at the state before start().
    void configure(const std::string& iniText)
    {
        // The process id and the test name together keep tests that run in parallel processes out
        // of each other's directory.
        m_dir =
            std::filesystem::temp_directory_path() / ("vq-async-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the configuration reads the file.
        std::ofstream(m_dir / "server.ini") << iniText;
        configuration = std::make_unique<utils::ConfigurationManager>(log, m_dir / "server.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        // The handler gets a plain pointer to the configuration, which therefore has to outlive
        // it. With RunByOwner the timers wait for a call to runDueTimers(), so a test decides when
        // they run.
        handler = std::make_shared<web::AsyncRequestsHandler>(log, configuration.get(), time,
                                                              web::AsyncRequestsHandler::Timers::RunByOwner);
    }
    // Stops the pool before its configuration and directory go away. Some tests have already
    // called stop() themselves, so a second call has to be harmless.
    void TearDown() override
    {
        // The handler is still null if the test never got as far as configure(); the empty path
        // below covers the same case.
        if (handler)
            handler->stop();
        handler.reset();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    // A job that blocks until released, so that tests decide when the pool's work ends.
    struct Gate
    {
        // The job sets `entered` when a worker has begun it and then waits on `released` until the
        // test sets `release`. Promises can be set once, so a gate serves a single job.
        std::promise<void> release;
        // Initialized from `release`, so it has to stay declared after it.
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> entered;
    };

    // Wraps a job without parameters into the handler's callback and returns what execute()
    // answers at once, not what the job returns. The body view points into `body`, which the
    // caller may destroy as soon as this returns, while the job may still be queued.
    web::HttpReply submit(const std::string& tokenText, std::shared_ptr<FakeConnection> connection,
                          std::function<web::HttpReply()> work, const std::string& body = "",
                          bool acceptInBackground = false)
    {
        web::HttpRequest request;
        request.method = "GET";
        request.path = "/FRONTEND/ALARMS/1";
        // The job is captured by value because it can run after this function has returned.
        // Whatever the job itself captures by reference, such as a gate, has to live in the test
        // until the job is over.
        auto inner = [work](const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                            std::shared_ptr<web::IConnection>) { return work(); };
        return handler->execute(inner, request, {body.data(), body.size()}, jwt::Token(tokenText),
                                std::move(connection), acceptInBackground);
    }

    // A submission that finds the queue full waits for a slot on the handler's clock: this one waits until
    // it does and then lets `wait` pass on that clock.
    web::HttpReply submitPastTheSlotWait(const std::string& tokenText, std::shared_ptr<FakeConnection> connection,
                                         std::function<web::HttpReply()> work, std::chrono::milliseconds wait)
    {
        // Read before the thread starts; read later, the count could already include the wait that
        // is to be detected.
        const std::uint64_t waitsBefore = time.waits();
        // The submission blocks while it waits for a slot, so it needs a thread of its own while
        // this one moves the clock. The captures by reference hold because reply.get() below waits
        // for that thread.
        auto reply = std::async(std::launch::async, [&] { return submit(tokenText, connection, work); });
        // The clock may move only after the wait has begun. Advanced earlier, the time would pass
        // before the submission started counting, and its timeout might never come.
        EXPECT_TRUE(time.awaitWaits(waitsBefore + 1));
        // The timeout asked for has to be the one configured in the INI file, not just some wait
        // that ends.
        EXPECT_EQ(time.lastTimeout(), wait);
        time.advanceSteady(wait);
        time.advance(utils::Ticks(0));
        return reply.get();
    }

    // These are declared before the handler that is built from them, and members are destroyed in
    // reverse order, so they are still there while the handler goes away.
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::shared_ptr<web::AsyncRequestsHandler> handler;

private:
    std::filesystem::path m_dir;
};

// Follows one job from submission to reply, and checks that the handler answers 503 both before
// start() and after stop().
TEST_F(AsyncFixture, RunsOnThePoolAndAnswersOnTheConnection)
{
    configure("[AsynchronousRequests]\nThreadCount=2\n");
    auto connection = std::make_shared<FakeConnection>();
    EXPECT_EQ(submit(userToken(aliceUuid), connection, [] { return web::HttpReply(200, "x"); }).getStatus(), 503)
        << "not started yet";

    handler->start();
    EXPECT_TRUE(log.contains("Asynchronous requests handler has started with 2 workers"));
    const auto listenerThread = std::this_thread::get_id();
    // Carries the worker's thread id back to the test, which compares it with its own to prove
    // that the job did not run inside execute().
    std::promise<std::thread::id> ranOn;
    const std::string body = R"({"filter":"x"})";
    std::string seenBody;
    // Built by hand instead of through submit(), because this job looks at the body view and the
    // token that submit() hides from its jobs.
    web::HttpRequest request;
    request.path = "/FRONTEND/ALARMS/1";
    auto inner = [&](const web::HttpRequest&, web::HttpRequestBodyView view, const jwt::Token& token,
                     std::shared_ptr<web::IConnection>) {
        seenBody = std::string(view.text());
        ranOn.set_value(std::this_thread::get_id());
        return web::HttpReply(200, std::string(token.claims().get<std::string>("sub")));
    };
    // A second copy stands in for the listener's buffer, so that it can be overwritten while
    // `body` keeps the expected text.
    std::string bodyBuffer = body;
    web::HttpReply immediate = handler->execute(inner, request, {bodyBuffer.data(), bodyBuffer.size()},
                                                jwt::Token(userToken(aliceUuid)), connection, false);
    bodyBuffer.assign(bodyBuffer.size(), '#');  // the listener's buffer is gone once it returns
    EXPECT_EQ(immediate.getStatus(), 102);
    // Waiting for the reply also orders the threads: the job has written seenBody before its reply
    // arrives, so it can be read here without a lock.
    auto reply = connection->waitForReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getStatus(), 200);
    EXPECT_EQ(reply->content.back(), aliceUuid);
    EXPECT_NE(ranOn.get_future().get(), listenerThread);
    EXPECT_EQ(seenBody, body);

    handler->stop();
    EXPECT_FALSE(handler->isStarted());
    EXPECT_EQ(submit(userToken(aliceUuid), std::make_shared<FakeConnection>(), [] { return web::HttpReply(200, ""); })
                  .getStatus(),
              503);
}

// The submission still answers 102, because the job throws later and on the worker. The exception
// becomes a 500 on the connection instead of ending the worker thread.
TEST_F(AsyncFixture, HandlerExceptionReachesTheConnection)
{
    configure("[AsynchronousRequests]\nThreadCount=1\n");
    handler->start();
    auto connection = std::make_shared<FakeConnection>();
    EXPECT_EQ(submit(userToken(aliceUuid), connection, []() -> web::HttpReply { throw std::runtime_error("boom"); })
                  .getStatus(),
              102);
    auto reply = connection->waitForReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getStatus(), 500);
}

// With one worker and one slot, the first job occupies the worker, the second takes the slot, and
// the third waits 10 ms for a slot and is refused with 429. All three belong to Alice, so there is
// no other user's request to displace.
TEST_F(AsyncFixture, FullQueueOfTheSameUserAnswers429)
{
    configure("[AsynchronousRequests]\nThreadCount=1\nQueueLength=1\nWaitForQueueSlotTimeout=10ms\n");
    handler->start();
    Gate gate;
    auto running = std::make_shared<FakeConnection>();
    submit(userToken(aliceUuid), running, [&] {
        gate.entered.set_value();
        gate.released.wait();
        return web::HttpReply(200, "first");
    });
    gate.entered.get_future().wait();  // the worker is busy; the queue is empty
    auto queued = std::make_shared<FakeConnection>();
    EXPECT_EQ(submit(userToken(aliceUuid), queued, [] { return web::HttpReply(200, "second"); }).getStatus(), 102);
    web::HttpReply refused = submitPastTheSlotWait(
        userToken(aliceUuid), std::make_shared<FakeConnection>(), [] { return web::HttpReply(200, ""); },
        std::chrono::milliseconds(10));
    EXPECT_EQ(refused.getStatus(), 429);
    EXPECT_EQ(refused.getHeaderValues("Retry-After"), std::vector<std::string>{"1"});
    EXPECT_TRUE(log.contains("Timeout occurred for the request from user " + std::string(aliceUuid) + " (full queue)"));
    // The refusal must not have disturbed the job already queued: once the worker is free, it
    // still runs and answers.
    gate.release.set_value();
    ASSERT_TRUE(queued->waitForReply());
    EXPECT_EQ(queued->currentReply()->content.back(), "second");
}

// The running job is Alice's and both slots hold her requests when Bob submits. After 10 ms
// without a free slot she has two queued and he has none, so her newest gives way and Bob is
// queued with 102, whereas a third request of her own would be the one refused.
TEST_F(AsyncFixture, AnotherUserDisplacesTheBusiestUsersNewestRequest)
{
    configure("[AsynchronousRequests]\nThreadCount=1\nQueueLength=2\nWaitForQueueSlotTimeout=10ms\n");
    handler->start();
    Gate gate;
    submit(userToken(aliceUuid), std::make_shared<FakeConnection>(), [&] {
        gate.entered.set_value();
        gate.released.wait();
        return web::HttpReply(200, "");
    });
    gate.entered.get_future().wait();
    auto aliceOlder = std::make_shared<FakeConnection>();
    auto aliceNewest = std::make_shared<FakeConnection>();
    // The order of these two submissions decides which of them is the newest and is dropped.
    submit(userToken(aliceUuid), aliceOlder, [] { return web::HttpReply(200, "alice older"); });
    submit(userToken(aliceUuid), aliceNewest, [] { return web::HttpReply(200, "alice newest"); });
    auto bob = std::make_shared<FakeConnection>();
    EXPECT_EQ(submitPastTheSlotWait(
                  userToken(bobUuid), bob, [] { return web::HttpReply(200, "bob"); }, std::chrono::milliseconds(10))
                  .getStatus(),
              102);
    // Alice's newest request found no slot in time and was refused on its own connection.
    auto refused = aliceNewest->currentReply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->getStatus(), 429);
    EXPECT_TRUE(log.contains("Asynchronous requests handlers - queue is full, the task will wait for a slot."));
    gate.release.set_value();
    // Both requests left in the queue have to be answered: Bob's, and Alice's older one, which was
    // not touched.
    ASSERT_TRUE(bob->waitForReply());
    EXPECT_EQ(bob->currentReply()->content.back(), "bob");
    ASSERT_TRUE(aliceOlder->waitForReply());
    EXPECT_EQ(aliceOlder->currentReply()->content.back(), "alice older");
}

// A queued job whose connection already has a reply is no longer worth running. Purging takes it
// out of the queue, and the worker must never start it.
TEST_F(AsyncFixture, AnsweredRequestsAreDroppedFromTheQueue)
{
    configure("[AsynchronousRequests]\nThreadCount=1\n");
    handler->start();
    Gate gate;
    submit(userToken(aliceUuid), std::make_shared<FakeConnection>(), [&] {
        gate.entered.set_value();
        gate.released.wait();
        return web::HttpReply(200, "");
    });
    gate.entered.get_future().wait();
    auto timedOut = std::make_shared<FakeConnection>();
    // Atomic because the job would set it on a worker thread while the test reads it on its own.
    std::atomic<bool> ran{false};
    submit(userToken(bobUuid), timedOut, [&] {
        ran = true;
        return web::HttpReply(200, "");
    });
    EXPECT_EQ(handler->queuedTaskCount(), 1u);
    timedOut->reply(web::HttpReply::stockReply(408));  // the connection's own deadline answered
    handler->purgeDeadTasks();
    EXPECT_EQ(handler->queuedTaskCount(), 0u);
    // The gate opens before stop(), since the worker could not finish while its job is blocked.
    // Once the pool has stopped, no job can start any more, so `ran` has its final value when it
    // is checked.
    gate.release.set_value();
    handler->stop();
    EXPECT_FALSE(ran);
}

const jwt::Token& alice()
{
    static const jwt::Token token(userToken(aliceUuid));
    return token;
}

// The job's end is not observable from outside but through the cache: look until it is ready.
web::HttpReply fetchWhenDone(web::AsyncRequestsHandler& handler, const boost::uuids::uuid& taskUuid)
{
    // A finished result is handed out once, so the reply that ends the polling has to be kept
    // here; fetching again afterwards would give 404.
    std::optional<web::HttpReply> done;
    vqtest::eventually([&] {
        web::HttpReply reply = handler.fetchResult(taskUuid, alice());
        // 202 means that the job is still running. Other statuses end the polling, errors
        // included, and reach the caller as they are.
        if (reply.getStatus() != 202)
            done = std::move(reply);
        return done.has_value();
    });
    // If the polling gives up, the 504 made here fails the caller's status check instead of
    // reading an empty optional.
    return done ? std::move(*done) : web::HttpReply::stockReply(504);
}

// Cuts the 36 characters of the UUID out of the body behind the 13 characters of the prefix. A
// wrong prefix is reported with the whole body but does not stop the function, and a body shorter
// than the prefix makes substr() throw.
boost::uuids::uuid taskUuidOf(const web::HttpReply& reply)
{
    const std::string body = reply.joinedContent();
    const std::string prefix = R"({"taskUuid":")";
    EXPECT_EQ(body.substr(0, prefix.size()), prefix) << body;
    return utils::parseUuid(body.substr(prefix.size(), 36));
}

// Takes a long request through all its stages: waiting on the connection, accepted with 202 and a
// task UUID, still running, finished, and fetched once by its owner.
TEST_F(AsyncFixture, LongRequestIsAcceptedAndFetchedOnce)
{
    configure("[AsynchronousRequests]\nThreadCount=1\nWaitingPeriodBeforeAccepted=60s\n");
    handler->start();
    Gate gate;
    auto connection = std::make_shared<FakeConnection>();
    submit(
        userToken(aliceUuid), connection,
        [&] {
            gate.entered.set_value();
            gate.released.wait();
            return web::HttpReply(200, "grid rows");
        },
        "", true);
    // The job has to be on the worker before the clock moves, so that the request is accepted
    // while running and not while queued.
    gate.entered.get_future().wait();
    // One tick short of the 60 seconds nothing may happen; the single tick added below reaches the
    // period exactly, and that is already enough for acceptance.
    time.advanceSteady(utils::Ticks(60 * utils::kTicksPerSecond - 1));
    handler->runDueTimers();
    EXPECT_FALSE(connection->currentReply()) << "within the waiting period the client still waits";
    time.advanceSteady(utils::Ticks(1));
    handler->runDueTimers();
    auto accepted = connection->currentReply();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->getStatus(), 202);
    const boost::uuids::uuid taskUuid = taskUuidOf(*accepted);
    EXPECT_TRUE(log.contains("Asynchronous request /FRONTEND/ALARMS/1 moved to cache"));

    // Asking for a running task repeats the 202 with the same UUID, so a client can go on polling
    // with what it was first given.
    web::HttpReply running = handler->fetchResult(taskUuid, alice());
    EXPECT_EQ(running.getStatus(), 202);
    EXPECT_EQ(taskUuidOf(running), taskUuid);
    EXPECT_EQ(handler->fetchResult(taskUuid, jwt::Token(userToken(bobUuid))).getStatus(), 404)
        << "another user does not learn that the task exists";

    gate.release.set_value();
    // Ready now, but not for another user, nor for a token without one; neither takes it from its owner.
    auto probe = std::make_shared<FakeConnection>();
    // There is a single worker, so a reply to the probe shows that it is through with the long
    // job.
    submit(userToken(aliceUuid), probe, [] { return web::HttpReply(200, "probe"); });
    ASSERT_TRUE(probe->waitForReply());
    EXPECT_EQ(handler->fetchResult(taskUuid, jwt::Token(userToken(bobUuid))).getStatus(), 404);
    EXPECT_EQ(handler->fetchResult(taskUuid, jwt::Token("")).getStatus(), 404);
    web::HttpReply result = fetchWhenDone(*handler, taskUuid);
    EXPECT_EQ(result.getStatus(), 200);
    EXPECT_EQ(result.content.back(), "grid rows");
    EXPECT_EQ(handler->fetchResult(taskUuid, alice()).getStatus(), 404) << "a result is handed out once";
    // A UUID that belongs to no task gets the same 404 as a foreign or an already fetched one.
    EXPECT_EQ(handler->fetchResult(utils::parseUuid(aliceUuid), alice()).getStatus(), 404);
}

// Left at its default, acceptInBackground keeps the request on its connection: even a day on the
// clock brings no 202, and the reply goes straight to the client without an entry in the cache.
TEST_F(AsyncFixture, RequestWithoutBackgroundAcceptanceWaitsForItsHandler)
{
    configure("[AsynchronousRequests]\nThreadCount=1\n");
    handler->start();
    Gate gate;
    auto connection = std::make_shared<FakeConnection>();
    submit(userToken(aliceUuid), connection, [&] {
        gate.entered.set_value();
        gate.released.wait();
        return web::HttpReply(200, "enabled");
    });
    gate.entered.get_future().wait();
    time.advanceSteady(utils::Ticks(utils::kTicksPerDay));
    handler->runDueTimers();
    EXPECT_FALSE(connection->currentReply());
    gate.release.set_value();
    auto reply = connection->waitForReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->content.back(), "enabled");
    EXPECT_EQ(handler->cachedResultCount(), 0u);
}

// The purge works in two steps. One run marks a ready result and a later run removes it, so a
// result that has just become ready is not lost to the next run.
TEST_F(AsyncFixture, UnclaimedResultsArePurgedAfterTwoRuns)
{
    configure("[AsynchronousRequests]\nThreadCount=1\nWaitingPeriodBeforeAccepted=1s\n");
    handler->start();
    Gate gate;
    auto connection = std::make_shared<FakeConnection>();
    submit(
        userToken(aliceUuid), connection,
        [&] {
            gate.entered.set_value();
            gate.released.wait();
            return web::HttpReply(200, "never fetched");
        },
        "", true);
    gate.entered.get_future().wait();
    // Two seconds are past the waiting period of one, so this run answers with 202 and the reply
    // can be read right below.
    time.advanceSteady(utils::Ticks(2 * utils::kTicksPerSecond));
    handler->runDueTimers();
    const boost::uuids::uuid taskUuid = taskUuidOf(*connection->currentReply());
    gate.release.set_value();
    // Only one worker: once a later request has run, the long job has ended.
    auto probe = std::make_shared<FakeConnection>();
    submit(userToken(aliceUuid), probe, [] { return web::HttpReply(200, "probe"); });
    // The result has to be ready before the clock moves on. A job still running at the first purge
    // would not be marked there, and the counts below would come one run too late.
    ASSERT_TRUE(probe->waitForReply());

    const utils::Ticks halfHour(30 * utils::kTicksPerMinute);
    time.advanceSteady(halfHour);
    handler->runDueTimers();  // marks the ready result
    EXPECT_EQ(handler->cachedResultCount(), 1u);
    time.advanceSteady(halfHour);
    handler->runDueTimers();  // removes it
    EXPECT_EQ(handler->cachedResultCount(), 0u);
    EXPECT_TRUE(log.contains("Asynchronous requests handler removed 1 unclaimed task results"));
    EXPECT_EQ(handler->fetchResult(taskUuid, alice()).getStatus(), 404);

    // After stop() the answer is 503 and no longer 404: the handler is out of service and says
    // nothing about the task.
    handler->stop();
    EXPECT_EQ(handler->fetchResult(taskUuid, alice()).getStatus(), 503);
}

}  // namespace
