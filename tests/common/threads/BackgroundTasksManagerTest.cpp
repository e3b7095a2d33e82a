// The background tasks manager with real threads: its limit, the order in which queued jobs start, reaping
// before starting, and the stop at destruction.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/threads/BackgroundTasksManager.h"
#include "support/Eventually.h"
#include "support/RecordingReporter.h"

namespace
{

// What the jobs of one test did, in order: "start N", "end N", "destroy N".
class Journal
{
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    bool has(const std::string& entry) const
    {
        // Works on the copy that entries returns. Taking m_mutex here as well would lock it twice
        // on the same thread.
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    std::size_t count(const std::string& prefix) const
    {
        std::size_t n = 0;
        // rfind from position 0 tests for a prefix. A prefix that ends in a number also matches
        // longer ids, so "destroy 1" would count "destroy 12" too.
        for (const auto& entry : entries())
            n += entry.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // Jobs wait here until the test releases them or they are asked to stop.
    void release(int id)
    {
        std::lock_guard lock(m_mutex);
        // The id stays in the set, so a job may be released before it starts to wait, or even
        // before it starts at all.
        m_released.insert(id);
        m_changed.notify_all();
    }
    void stop(int id)
    {
        std::lock_guard lock(m_mutex);
        m_stopped.insert(id);
        m_changed.notify_all();
    }
    // True when released, false when stopped.
    bool wait(int id)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_released.contains(id) || m_stopped.contains(id); });
        // If a job was both released and stopped, the release counts.
        return m_released.contains(id);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
    std::set<int> m_released;
    std::set<int> m_stopped;
};

// A job that writes every step of its life to the journal and blocks until it is released or
// stopped. It writes even from its destructor, so the journal must outlive it.
class Job : public utils::IBackgroundTask
{
public:
    Job(int id, Journal& journal) : IBackgroundTask(id), m_journal(journal) {}
    ~Job() override { m_journal.add("destroy " + std::to_string(id())); }

    // Wakes the body through the journal and does not wait for it to end. The returned future has
    // no shared state, so there is nothing to wait on through it.
    std::shared_future<int> requestStop(bool) override
    {
        m_journal.add("stop " + std::to_string(id()));
        m_journal.stop(id());
        return {};
    }

    void threadBody(FinishedCallback onFinished) override
    {
        m_journal.add("start " + std::to_string(id()));
        const bool finished = m_journal.wait(id());
        m_journal.add("end " + std::to_string(id()));
        // Comes last, because the manager may reap the job once it has been told; the "end" entry
        // is therefore written before it. The flag is true after a release and false after a stop.
        onFinished(id(), finished);
    }

private:
    Journal& m_journal;
};

class Manager : public utils::BackgroundTasksManager
{
public:
    Manager(IReporting& reporting, int limit) : BackgroundTasksManager(reporting, limit, "Test Manager") {}
    // Stops the jobs while the object is still a whole Manager, before the base destructor begins.
    // A test may have called stopManager already, so a second call has to be harmless.
    ~Manager() override { stopManager(); }
    using BackgroundTasksManager::stopManager;
};

class BackgroundTasksManagerTest : public ::testing::Test
{
protected:
    bool hand(Manager& manager, int id) { return manager.start(std::make_unique<Job>(id, journal)); }

    // The log and the journal belong to the fixture while managers are local to the tests, so both
    // outlive the manager and the jobs that refer to them.
    vqtest::RecordingReporter log;
    Journal journal;
};

TEST_F(BackgroundTasksManagerTest, QueuedJobsStartLowestIdFirstEachAfterTheEndedOneIsReaped)
{
    Manager manager(log, 1);
    ASSERT_TRUE(hand(manager, 100));
    // Job 100 must hold the only place before the others are handed over, or one of them could
    // start first.
    ASSERT_TRUE(vqtest::eventually([&] { return journal.has("start 100"); }));
    for (const int id : {7, 3, 5})
        ASSERT_TRUE(hand(manager, id));
    // Released in advance, these jobs end as soon as they start. Releasing 100 last then sets off
    // the whole chain, and "destroy 7" is its final entry.
    for (const int id : {3, 5, 7})
        journal.release(id);
    journal.release(100);
    ASSERT_TRUE(vqtest::eventually([&] { return journal.has("destroy 7"); }));

    const std::vector<std::string> expected{"start 100", "end 100", "destroy 100", "start 3", "end 3", "destroy 3",
                                            "start 5",   "end 5",   "destroy 5",   "start 7", "end 7", "destroy 7"};
    // Comparing the full list also shows that an ended job is destroyed before the next one
    // starts.
    EXPECT_EQ(journal.entries(), expected);
    EXPECT_TRUE(log.contains("Test Manager: BackgroundTask_3 start requested"));
    EXPECT_TRUE(log.contains("Test Manager: BackgroundTask_3 starting"));
    EXPECT_TRUE(log.contains("Test Manager: BackgroundTask_3 stopped and finished"));
}

TEST_F(BackgroundTasksManagerTest, NoMoreThanTheLimitRunAndAFreedPlaceGoesToTheLowestQueuedId)
{
    Manager manager(log, 10);
    for (int id = 1; id <= 12; ++id)
        ASSERT_TRUE(hand(manager, id));
    ASSERT_TRUE(vqtest::eventually([&] { return journal.count("start ") == 10; }));
    EXPECT_FALSE(journal.has("start 11"));
    EXPECT_FALSE(journal.has("start 12"));

    // Frees one of the ten places. It goes to 11, the lower of the two queued ids, which makes 11
    // starts in total while 12 still waits.
    journal.release(4);
    ASSERT_TRUE(vqtest::eventually([&] { return journal.has("start 11"); }));
    EXPECT_FALSE(journal.has("start 12"));
    EXPECT_EQ(journal.count("start "), 11u);
    for (int id = 1; id <= 12; ++id)
        journal.release(id);
    ASSERT_TRUE(vqtest::eventually([&] { return journal.count("destroy ") == 12; }));
}

TEST_F(BackgroundTasksManagerTest, DestructionStopsTheRunningJobsAndDropsTheQueuedOnesUnrun)
{
    {
        // The manager is destroyed at the end of this block, and its destructor returns only after
        // the running jobs have ended, so the checks below need no waiting.
        Manager manager(log, 2);
        for (const int id : {1, 2, 3})
            ASSERT_TRUE(hand(manager, id));
        ASSERT_TRUE(vqtest::eventually([&] { return journal.count("start ") == 2; }));
    }
    EXPECT_TRUE(journal.has("stop 1"));
    EXPECT_TRUE(journal.has("stop 2"));
    EXPECT_TRUE(journal.has("end 1"));
    EXPECT_TRUE(journal.has("end 2"));
    EXPECT_FALSE(journal.has("start 3"));
    EXPECT_FALSE(journal.has("stop 3")) << "a job that never started is not asked to stop";
    // The queued job 3 is destroyed as well, though it never ran.
    EXPECT_EQ(journal.count("destroy "), 3u);
    EXPECT_FALSE(log.contains("stopped and finished"));
}

TEST_F(BackgroundTasksManagerTest, ASecondJobOfAHeldIdIsDroppedAndNothingIsTakenAfterTheStop)
{
    Manager manager(log, 1);
    ASSERT_TRUE(hand(manager, 1));
    ASSERT_TRUE(vqtest::eventually([&] { return journal.has("start 1"); }));
    EXPECT_TRUE(hand(manager, 1)) << "accepted, though the earlier job stays";
    // The refused duplicate is destroyed before start returns, so its entry is already there. The
    // first job is still running and has not written one.
    EXPECT_EQ(journal.count("destroy 1"), 1u);
    EXPECT_EQ(journal.count("start 1"), 1u);

    manager.stopManager();
    EXPECT_FALSE(hand(manager, 2));
    // Ownership passes to start even when it returns false, so the refused job is destroyed and
    // not handed back.
    EXPECT_TRUE(journal.has("destroy 2"));
    EXPECT_FALSE(journal.has("start 2"));
}

}  // namespace
