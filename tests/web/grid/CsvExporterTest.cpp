/*
 * Drives the export queue through its whole life: starting, waiting, failing, being forgotten,
 * refused and torn down. Tests hand in work that blocks on a shared gate, so the running places
 * stay taken while the waiting tasks are looked at; opening the gate lets everything move on.
 * State changes happen on the exporter's threads, so they are polled with eventually() before
 * anything that depends on them is checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/system/ThreadName.h"
#include "common/utils/SystemTimeSource.h"
#include "support/Eventually.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "web/grid/CsvExporter.h"
#include "web/grid/DbResultCsvSerializer.h"

using json_generator::CsvExporter;

namespace
{

// Exports that hold their place until the test lets them go.
class Gate
{
public:
    std::function<void()> work()
    {
        // The task gets its own copy of the shared future, so many tasks can block on one gate.
        // wait() is used rather than get(), so a gate destroyed unopened also lets them go without
        // an exception.
        return [future = m_released] { future.wait(); };
    }
    // May be called once per gate: a second set_value() on the same promise throws.
    void open() { m_release.set_value(); }

private:
    // Must stay declared before m_released, whose initializer takes the future from this promise.
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

// Returns fewer ids than asked for when a task is refused or is not seen running in time, so a
// caller that needs the exact number must check the size. A task that was accepted but did not
// start in time is still in the list.
std::vector<boost::uuids::uuid> fill(CsvExporter& exporter, Gate& gate, int count)
{
    // One at a time, each running before the next is handed over, so that a small queue bound is not met.
    std::vector<boost::uuids::uuid> held;
    for (int i = 0; i < count; ++i)
    {
        const std::optional<boost::uuids::uuid> task = exporter.addTask(gate.work());
        if (!task)
            break;
        held.push_back(*task);
        if (!vqtest::eventually([&] { return exporter.state(*task) == CsvExporter::State::Running; }))
            break;
    }
    return held;
}

bool allRunning(const CsvExporter& exporter, const std::vector<boost::uuids::uuid>& tasks)
{
    // A forgotten task has an empty state, which compares unequal to Running and so gives false.
    // An empty list gives true.
    for (const auto& task : tasks)
        if (exporter.state(task) != CsvExporter::State::Running)
            return false;
    return true;
}

}  // namespace

TEST(CsvExporterTest, TenExportsRunAtOnceOnThreadsOfTheirOwnAndTheEleventhWaitsForAPlace)
{
    vqtest::RecordingReporter log;
    utils::SystemTimeSource clock;
    CsvExporter exporter(log, clock);
    Gate gate;
    // Guards names, which up to ten export threads fill at the same moment.
    std::mutex namesMutex;
    std::set<std::string> names;
    std::vector<boost::uuids::uuid> held;
    for (int i = 0; i < CsvExporter::kMaxParallelExports; ++i)
        held.push_back(*exporter.addTask([&, work = gate.work()] {
            // Room for 15 characters and the terminator, the longest thread name Linux keeps.
            char buffer[16];
            {
                std::lock_guard lock(namesMutex);
                names.insert(std::string(utils::currentThreadName(buffer)));
            }
            work();
        }));
    std::atomic<bool> eleventhRan{false};
    // Added without waiting for the first ten to start, so the default queue bound must have room
    // for those not yet picked up.
    const auto eleventh = *exporter.addTask([&] { eleventhRan = true; });
    EXPECT_EQ(std::set<boost::uuids::uuid>(held.begin(), held.end()).size(), held.size());

    ASSERT_TRUE(vqtest::eventually([&] { return allRunning(exporter, held); }));
    // Means something only now that all ten places are known to be taken; earlier, any task might
    // still have been queued.
    EXPECT_EQ(exporter.state(eleventh), CsvExporter::State::Queued);
    EXPECT_FALSE(eleventhRan);
    gate.open();
    ASSERT_TRUE(vqtest::eventually([&] { return exporter.state(eleventh) == CsvExporter::State::Finished; }));
    EXPECT_TRUE(eleventhRan);
    std::lock_guard lock(namesMutex);
    EXPECT_EQ(names, (std::set<std::string>{"Csv Exporter Ta"})) << "the thread name, cut to 15 bytes";
    EXPECT_TRUE(
        vqtest::eventually([&] { return log.contains("Csv Exporter: BackgroundTask_10 stopped and finished"); }));
}

TEST(CsvExporterTest, AFailingExportIsLoggedAndFreesItsPlace)
{
    vqtest::RecordingReporter log;
    utils::SystemTimeSource clock;
    CsvExporter exporter(log, clock);
    Gate gate;
    const auto held = fill(exporter, gate, CsvExporter::kMaxParallelExports - 2);
    const auto failing = *exporter.addTask([] { throw std::runtime_error("disk gone"); });
    // An int does not derive from std::exception, so a handler for that type alone would let it
    // escape the thread and end the process.
    const auto odd = *exporter.addTask([] { throw 42; });
    std::atomic<bool> ran{false};
    const auto next = *exporter.addTask([&] { ran = true; });

    // The next export runs once either failure has freed its place: the other may still be on its way out.
    ASSERT_TRUE(vqtest::eventually([&] { return exporter.state(next) == CsvExporter::State::Finished; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(vqtest::eventually([&] { return exporter.state(failing) == CsvExporter::State::Failed; }));
    EXPECT_TRUE(vqtest::eventually([&] { return exporter.state(odd) == CsvExporter::State::Failed; }));
    // Read without polling, so the message has to be in the log by the time both failures show in
    // the states.
    EXPECT_TRUE(log.contains("Error during CSV serialization. disk gone"));
    EXPECT_TRUE(allRunning(exporter, held));
    EXPECT_FALSE(exporter.state(boost::uuids::uuid{}).has_value());
    // The exporter's destructor waits for running exports, so the eight held ones must be let go
    // before the test ends.
    gate.open();
}

TEST(CsvExporterTest, EndedTasksAreForgottenByAgeAndBeyondTheBound)
{
    vqtest::RecordingReporter log;
    // Time stands still until the test moves it, so the first check below can fail only through
    // the bound of two, not through age.
    vqtest::FakeTimeSource clock;
    CsvExporter exporter(log, clock, json_generator::CsvExporterLimits{std::chrono::minutes(10), 2});
    std::vector<boost::uuids::uuid> tasks;
    for (int i = 0; i < 3; ++i)
    {
        tasks.push_back(*exporter.addTask([] {}));
        const auto task = tasks.back();
        // Waiting here makes the tasks end in the order they were added, which makes tasks[0] the
        // oldest and the one dropped when the third ends.
        ASSERT_TRUE(vqtest::eventually([&] { return exporter.state(task) == CsvExporter::State::Finished; }));
    }
    EXPECT_FALSE(exporter.state(tasks[0]).has_value()) << "only the two latest are kept";
    EXPECT_EQ(exporter.state(tasks[1]), CsvExporter::State::Finished);
    // Eleven minutes exceed the limit of ten. No export is added afterwards, so asking for the
    // state must itself respect the age.
    clock.advanceSteady(std::chrono::minutes(11));
    EXPECT_FALSE(exporter.state(tasks[2]).has_value());
}

TEST(CsvExporterTest, DestructionDropsQueuedExportsAndWaitsForTheRunningOnes)
{
    vqtest::RecordingReporter log;
    utils::SystemTimeSource clock;
    Gate gate;
    std::atomic<int> finished{0};
    std::atomic<bool> queuedRan{false};
    std::future<void> destroyed;
    {
        auto exporter = std::make_unique<CsvExporter>(log, clock);
        // The other thread changes the unique_ptr in reset(), so this thread goes through a plain
        // pointer instead of reading it.
        CsvExporter* raw = exporter.get();
        std::vector<boost::uuids::uuid> held;
        for (int i = 0; i < CsvExporter::kMaxParallelExports; ++i)
            held.push_back(*exporter->addTask([&, work = gate.work()] {
                work();
                ++finished;
            }));
        const auto queued = *exporter->addTask([&] { queuedRan = true; });
        ASSERT_TRUE(vqtest::eventually([&] { return allRunning(*raw, held); }));
        // Needs a thread of its own, because the destructor blocks until the gate opens further
        // down. A deferred launch would not start before get(), and the queued export would never
        // be seen to vanish.
        destroyed = std::async(std::launch::async, [&exporter] { exporter.reset(); });
        // The destructor has dropped the queued export and now waits for the running ones, which are let go.
        EXPECT_TRUE(vqtest::eventually([&] { return !raw->state(queued).has_value(); }));
        gate.open();
        destroyed.get();
    }
    EXPECT_EQ(finished.load(), CsvExporter::kMaxParallelExports);
    EXPECT_FALSE(queuedRan);
}

TEST(CsvExporterTest, AFullQueueRefusesTheExportUntilAPlaceIsFree)
{
    vqtest::RecordingReporter log;
    json_generator::CsvExporterLimits limits;
    limits.mostQueued = 2;
    utils::SystemTimeSource clock;
    CsvExporter exporter(log, clock, limits);
    Gate gate;
    const auto held = fill(exporter, gate, CsvExporter::kMaxParallelExports);
    // With a place still free, the next export would run instead of queueing and the counts below
    // would be off by one.
    ASSERT_EQ(held.size(), static_cast<std::size_t>(CsvExporter::kMaxParallelExports));
    // The running exports do not count: two may wait behind them, a third is refused and never runs.
    EXPECT_TRUE(exporter.addTask([] {}));
    const auto last = exporter.addTask([] {});
    EXPECT_TRUE(last);
    std::atomic<bool> refusedRan{false};
    EXPECT_FALSE(exporter.addTask([&] { refusedRan = true; }));

    // Through the serializer the refusal is a 503, and no export file is named.
    json_generator::DbResultCsvSerializer serializer(std::filesystem::temp_directory_path(), {}, {"id"}, log, exporter);
    bool produced = false;
    EXPECT_EQ(serializer
                  .makeReply([&] {
                      produced = true;
                      return std::string();
                  })
                  .getStatus(),
              503);
    EXPECT_TRUE(serializer.exportFile().empty());

    gate.open();
    ASSERT_TRUE(vqtest::eventually([&] { return exporter.state(*last) == CsvExporter::State::Finished; }));
    EXPECT_TRUE(exporter.addTask([] {})) << "room again once the queue has drained";
    // Checked after the queue has drained, when a task kept by mistake would have had its chance
    // to run.
    EXPECT_FALSE(refusedRan);
    EXPECT_FALSE(produced);
}
