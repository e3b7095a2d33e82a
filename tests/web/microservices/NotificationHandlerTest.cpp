// The receivers' worker: a notification answers 200 at once and wakes one run; notifications during a run fold
// into one further run; a failing run is logged and the worker lives on; a download that missed the cloud is
// tried again in the background until one gets through, and stopping ends the tries at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "cloud/microservices/MicroserviceApiError.h"
#include "common/utils/ITimeSource.h"
#include "support/Eventually.h"
#include "support/RecordingReporter.h"
#include "web/microservices/NotificationHandler.h"

namespace
{

class NotifiedJob
{
public:
    // The first run waits until release(); later runs return at once with the given result.
    bool run()
    {
        const int number = ++started;
        if (number == 1)
        {
            std::unique_lock lock(m_mutex);
            m_condition.wait(lock, [this] { return m_released; });
        }
        ++finished;
        if (throwing)
            throw std::runtime_error("the cloud is away");
        return result;
    }

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_condition.notify_all();
    }

    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> result{true};
    std::atomic<bool> throwing{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_released = false;
};

TEST(NotificationWorker, NotificationsDuringARunFoldIntoOneMoreRun)
{
    vqtest::RecordingReporter log;
    NotifiedJob job;
    microservice::NotificationHandler handler(
        &log, "Rules and exclusions", [&] { return job.run(); }, utils::defaultTimeSource());

    const auto first = handler.notify();
    EXPECT_EQ(first.getStatus(), 200);
    ASSERT_TRUE(vqtest::eventually([&] { return job.started == 1; }));
    // The run is held: every notification is still answered at once, with an empty body.
    for (int i = 0; i < 10; ++i)
    {
        const auto reply = handler.notify();
        EXPECT_EQ(reply.getStatus(), 200);
        EXPECT_TRUE(reply.joinedContent().empty());
        EXPECT_EQ(reply.getHeaderValues("Content-Type"), std::vector<std::string>{"text/html"});
    }
    job.release();
    ASSERT_TRUE(vqtest::eventually([&] { return job.finished == 2; }));

    // One more notification makes exactly one more run: the ten earlier ones left nothing queued.
    handler.notify();
    ASSERT_TRUE(vqtest::eventually([&] { return job.finished == 3; }));
    EXPECT_EQ(job.started, 3);
}

TEST(NotificationWorker, FailedRunsAreLoggedAndTheWorkerGoesOn)
{
    vqtest::RecordingReporter log;
    NotifiedJob job;
    job.release();
    microservice::NotificationHandler handler(
        &log, "Blocked entities", [&] { return job.run(); }, utils::defaultTimeSource());

    job.result = false;
    handler.notify();
    ASSERT_TRUE(vqtest::eventually([&] { return log.contains("Blocked entities download failed. "); }));
    job.throwing = true;
    handler.notify();
    ASSERT_TRUE(
        vqtest::eventually([&] { return log.contains("Blocked entities download failed. the cloud is away"); }));
    job.throwing = false;
    job.result = true;
    handler.notify();
    EXPECT_TRUE(vqtest::eventually([&] { return job.finished == 3; }));
}

std::size_t linesAt(const vqtest::RecordingReporter& log, int level, const std::string& fragment)
{
    std::size_t count = 0;
    for (const auto& [at, line] : log.lines())
        if (at == level && line.find(fragment) != std::string::npos)
            ++count;
    return count;
}

// Runs that throw the cloud client's error while the cloud is away, then the given outcome.
class CloudAwayJob
{
public:
    explicit CloudAwayJob(int missedRuns) : m_missedRuns(missedRuns) {}

    bool run()
    {
        if (++runs <= m_missedRuns.load())
            throw microservice_api::RuleManagementApiError("Max retries exceeded, last status: away (14)", true);
        if (reachedButFailing)
            return false;
        return true;
    }

    void cloudAwayAgain(int moreRuns) { m_missedRuns = runs + moreRuns; }

    std::atomic<int> runs{0};
    std::atomic<bool> reachedButFailing{false};

private:
    std::atomic<int> m_missedRuns;
};

TEST(NotificationWorker, ADownloadThatMissedTheCloudIsTriedAgainUntilOneGetsThrough)
{
    vqtest::RecordingReporter log;
    CloudAwayJob job(2);
    microservice::NotificationHandler handler(
        &log, "Rules and exclusions", [&] { return job.run(); }, utils::defaultTimeSource());

    handler.retryUntilDownloaded();
    ASSERT_TRUE(vqtest::eventually([&] { return job.runs == 3; }));
    ASSERT_TRUE(vqtest::eventually([&] {
        return log.contains("Rules and exclusions downloaded from the cloud after the start's download could not "
                            "reach it");
    }));
    // The misses are traces: the start has said once that the cloud is away.
    EXPECT_EQ(linesAt(log, Debug, "Rules and exclusions download failed, trying again later. Max retries exceeded"),
              2u);
    EXPECT_EQ(linesAt(log, Error, "download failed"), 0u);

    // The tries have ended: a notification's run that misses the cloud is an error again, and nothing follows it.
    job.cloudAwayAgain(1);
    handler.notify();
    ASSERT_TRUE(vqtest::eventually([&] { return linesAt(log, Error, "Rules and exclusions download failed") == 1; }));
    EXPECT_EQ(job.runs, 4);
}

TEST(NotificationWorker, ARunThatReachesTheCloudEndsTheTriesWhateverItStores)
{
    vqtest::RecordingReporter log;
    CloudAwayJob job(1);
    job.reachedButFailing = true;
    microservice::NotificationHandler handler(
        &log, "Blocked entities", [&] { return job.run(); }, utils::defaultTimeSource());

    handler.retryUntilDownloaded();
    // The second try reaches the cloud but stores nothing: logged as any failed run, and not tried again.
    ASSERT_TRUE(vqtest::eventually([&] { return linesAt(log, Error, "Blocked entities download failed. ") == 1; }));
    EXPECT_EQ(job.runs, 2);
    job.cloudAwayAgain(1);
    handler.notify();
    ASSERT_TRUE(vqtest::eventually([&] { return linesAt(log, Error, "Blocked entities download failed") == 2; }));
    EXPECT_EQ(job.runs, 3);
}

TEST(NotificationWorker, StoppingWhileTheTriesWaitEndsTheWorkerAtOnce)
{
    vqtest::RecordingReporter log;
    CloudAwayJob job(1'000'000);
    auto handler = std::make_unique<microservice::NotificationHandler>(
        &log, "Rules and exclusions", [&] { return job.run(); }, utils::defaultTimeSource());
    handler->retryUntilDownloaded();
    ASSERT_TRUE(vqtest::eventually([&] { return job.runs == 1; }));
    // The next try is at least 0.75 s away: the stop does not wait for it.
    const auto before = std::chrono::steady_clock::now();
    handler.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(job.runs, 1);
}

}  // namespace
