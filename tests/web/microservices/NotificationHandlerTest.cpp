// The receivers' worker: a notification answers 200 at once and wakes one run; notifications during a run fold
// into one further run; a failing run is logged and the worker lives on.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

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
    microservice::NotificationHandler handler(&log, "Rules and exclusions", [&] { return job.run(); });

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
    microservice::NotificationHandler handler(&log, "Blocked entities", [&] { return job.run(); });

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

}  // namespace
