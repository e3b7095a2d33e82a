#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/system/ThreadName.h"
#include "support/Eventually.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "web/grid/CsvExporter.h"
#include "web/grid/DbResultCsvSerializer.h"

using json_generator::CsvExporter;

TEST(CsvExporterTest, TasksRunInOrderOnTheExportersOwnThread)
{
    vqtest::RecordingReporter log;
    CsvExporter exporter(log);
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::vector<std::string> seen;
    std::mutex seenMutex;
    const auto first = *exporter.schedule([&, gate] {
        gate.wait();
        char buffer[16];
        std::lock_guard lock(seenMutex);
        seen.push_back(std::string(utils::currentThreadName(buffer)));
    });
    const auto second = *exporter.schedule([&] {
        std::lock_guard lock(seenMutex);
        seen.push_back("second");
    });
    EXPECT_NE(first, second);
    // The first holds the thread; the second waits its turn.
    EXPECT_TRUE(vqtest::eventually([&] { return exporter.state(first) == CsvExporter::State::Running; }));
    EXPECT_EQ(exporter.state(second), CsvExporter::State::Queued);
    release.set_value();
    EXPECT_TRUE(vqtest::eventually([&] { return exporter.state(second) == CsvExporter::State::Finished; }));
    EXPECT_EQ(exporter.state(first), CsvExporter::State::Finished);
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"Csv Exporter", "second"}));
}

TEST(CsvExporterTest, AFailingTaskIsLoggedAndTheNextOneStillRuns)
{
    vqtest::RecordingReporter log;
    CsvExporter exporter(log);
    const auto failing = *exporter.schedule([] { throw std::runtime_error("disk gone"); });
    const auto odd = *exporter.schedule([] { throw 42; });
    std::atomic<bool> ran{false};
    const auto next = *exporter.schedule([&] { ran = true; });
    EXPECT_TRUE(vqtest::eventually([&] { return exporter.state(next) == CsvExporter::State::Finished; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(exporter.state(failing), CsvExporter::State::Failed);
    EXPECT_EQ(exporter.state(odd), CsvExporter::State::Failed);
    EXPECT_TRUE(log.contains("disk gone"));
    EXPECT_FALSE(exporter.state(boost::uuids::uuid{}).has_value());
}

TEST(CsvExporterTest, EndedTasksAreForgottenByAgeAndBeyondTheBound)
{
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource clock;
    CsvExporter exporter(log, &clock, json_generator::CsvExporterLimits{std::chrono::minutes(10), 2});
    std::vector<boost::uuids::uuid> tasks;
    for (int i = 0; i < 3; ++i)
    {
        tasks.push_back(*exporter.schedule([] {}));
        const auto task = tasks.back();
        ASSERT_TRUE(vqtest::eventually([&] { return exporter.state(task) == CsvExporter::State::Finished; }));
    }
    EXPECT_FALSE(exporter.state(tasks[0]).has_value()) << "only the two latest are kept";
    EXPECT_EQ(exporter.state(tasks[1]), CsvExporter::State::Finished);
    clock.advanceSteady(std::chrono::minutes(11));
    EXPECT_FALSE(exporter.state(tasks[2]).has_value());
}

TEST(CsvExporterTest, DestructionDropsQueuedTasksAndFinishesTheRunningOne)
{
    vqtest::RecordingReporter log;
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondRan{false};
    std::promise<void> started;
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::future<void> destroyed;
    {
        auto exporter = std::make_unique<CsvExporter>(log);
        CsvExporter* raw = exporter.get();
        exporter->schedule([&, gate] {
            started.set_value();
            gate.wait();
            firstDone = true;
        });
        const auto second = *exporter->schedule([&] { secondRan = true; });
        started.get_future().wait();
        destroyed = std::async(std::launch::async, [&exporter] { exporter.reset(); });
        // The destructor has dropped the queued task and now waits for the running one, which is let go.
        // The object stays whole until that task has ended.
        EXPECT_TRUE(vqtest::eventually([&] { return !raw->state(second).has_value(); }));
        release.set_value();
        destroyed.get();
    }
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(secondRan);
}

TEST(CsvExporterTest, AFullQueueRefusesTheExportUntilTheThreadCatchesUp)
{
    vqtest::RecordingReporter log;
    json_generator::CsvExporterLimits limits;
    limits.mostQueued = 2;
    CsvExporter exporter(log, nullptr, limits);
    std::promise<void> release;
    auto gate = release.get_future().share();
    const auto running = exporter.schedule([gate] { gate.wait(); });
    ASSERT_TRUE(running);
    ASSERT_TRUE(vqtest::eventually([&] { return exporter.state(*running) == CsvExporter::State::Running; }));
    // The running task does not count: two may wait behind it, a third is refused and never runs.
    EXPECT_TRUE(exporter.schedule([] {}));
    const auto last = exporter.schedule([] {});
    EXPECT_TRUE(last);
    std::atomic<bool> refusedRan{false};
    EXPECT_FALSE(exporter.schedule([&] { refusedRan = true; }));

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

    release.set_value();
    ASSERT_TRUE(vqtest::eventually([&] { return exporter.state(*last) == CsvExporter::State::Finished; }));
    EXPECT_TRUE(exporter.schedule([] {})) << "room again once the queue has drained";
    EXPECT_FALSE(refusedRan);
    EXPECT_FALSE(produced);
}
