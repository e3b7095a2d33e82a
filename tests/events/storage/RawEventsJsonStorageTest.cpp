#include "events/storage/RawEventsJsonStorage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/LogRateLimiter.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/TextConversion.h"
#include "events/ingestion/IEventsBundleDataStorage.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/storage/RawEventJsonWriter.h"
#include "events/storage/RawEventsJsonSaveQueue.h"
#include "events/storage/RawEventsJsonStorageWriter.h"
#include "tests/support/FakePeriodicScheduler.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/FileText.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using events::RawEventsJsonStorage;

namespace
{

const utils::MachineKey kComputer(u"HOST-1", boost::uuids::uuid{});

utils::TimePoint wallClock()
{
    return std::chrono::time_point_cast<utils::Ticks>(std::chrono::system_clock::now());
}

// A settings file in its own folder, with the role's data folder inside it.
class Settings
{
public:
    explicit Settings(const std::string& jsonSection)
    {
        std::ofstream(m_dir / "VqServer.ini")
            << "[Server]\nAppDataDir=" << (m_dir / "appdata").string() << "\n[JsonEventsStorage]\n"
            << jsonSection;
        m_configuration = std::make_unique<utils::ConfigurationManager>(m_log, m_dir / "VqServer.ini",
                                                                        utils::ConfigurationManager::Role::Server);
    }

    const utils::ConfigurationManager& configuration() const { return *m_configuration; }
    const fs::path& dir() const { return m_dir.path(); }

private:
    vqtest::TempDir m_dir{"vq-rawjson"};
    vqtest::RecordingReporter m_log;
    std::unique_ptr<utils::ConfigurationManager> m_configuration;
};

std::vector<fs::path> filesIn(const fs::path& directory)
{
    std::vector<fs::path> files;
    if (fs::is_directory(directory))
        for (const auto& entry : fs::directory_iterator(directory))
            files.push_back(entry.path());
    return files;
}

// Runs one processing run: a writer for the computer, the events, one flush.
void exportRun(RawEventsJsonStorage& storage, std::vector<events::BaseEvent*> events)
{
    auto writer = storage.createWriter(kComputer);
    ASSERT_NE(writer, nullptr);
    for (events::BaseEvent* event : events)
        EXPECT_TRUE(writer->consume(*event));
    writer->flush();
    storage.waitForPendingSaves();
}

// A back end that records what it is given and can be told to fail.
class RecordingBackend : public events::IEventsBundleDataStorage
{
public:
    struct Saved
    {
        std::string data;
        std::string tag;
        std::u16string name;
    };

    explicit RecordingBackend(bool fail = false, std::shared_future<void> gate = {}) : m_fail(fail), m_gate(gate) {}

    std::uint64_t usedSpace(std::string_view) override { return 0; }
    void save(const std::string& data, std::string_view tag, const std::u16string& name) override
    {
        if (m_gate.valid())
            m_gate.wait();
        if (m_fail)
            throw std::runtime_error("container unavailable");
        saved.push_back({data, std::string(tag), name});
    }
    void remove(std::string_view, const std::u16string&) override {}
    void rename(const std::u16string&, std::string_view, std::string_view) override {}
    std::string load(std::string_view, const std::u16string&) override { return {}; }
    std::vector<events::BundleListEntry> list(std::string_view) override { return {}; }
    std::uint32_t removeOlderThan(std::int64_t maxAge, std::string_view tag) override
    {
        removals.emplace_back(maxAge, std::string(tag));
        return 0;
    }

    std::vector<Saved> saved;
    std::vector<std::pair<std::int64_t, std::string>> removals;

private:
    bool m_fail;
    std::shared_future<void> m_gate;
};

TEST(RawEventsJsonStorageTest, OffByDefault)
{
    Settings settings("");
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time);
    storage.scheduleCleanup(settings.configuration());
    EXPECT_FALSE(storage.enabled());
    EXPECT_EQ(storage.createWriter(kComputer), nullptr);
    EXPECT_EQ(scheduler.size(), 0U);
    EXPECT_FALSE(fs::exists(settings.dir() / "appdata" / "RawEventsJson"));
}

TEST(RawEventsJsonStorageTest, LocalFilesGoBelowTheDataFolderOrTheConfiguredOne)
{
    struct Case
    {
        const char* section;
        fs::path directory;  // relative to the settings' folder
    };
    const Case cases[] = {
        {"SaveInLocalStorage=true\n", "appdata/RawEventsJson"},
        {"SaveInLocalStorage=true\nLocalStorageDir=exports\n", "exports/RawEventsJson"},
    };
    for (const Case& c : cases)
    {
        Settings settings(c.section);
        vqtest::FakePeriodicScheduler scheduler;
        vqtest::RecordingReporter log;
        vqtest::FakeTimeSource time(wallClock());
        RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time);
        ASSERT_EQ(storage.backendCount(), 1U) << c.section;
        // The tag folder is there before anything is exported.
        EXPECT_TRUE(fs::is_directory(settings.dir() / c.directory)) << c.section;

        events::ProcessEvent event(nullptr, time.now());
        event.type = 1;
        exportRun(storage, {&event});
        const auto files = filesIn(settings.dir() / c.directory);
        ASSERT_EQ(files.size(), 1U) << c.section;
        events::RawEventJsonWriter expected(kComputer);
        event.accept(expected);
        EXPECT_EQ(vqtest::readFile(files[0]), expected.text());
    }
}

TEST(RawEventsJsonStorageTest, FileNamesCarryTheLocalFlushTimeAndARandomSuffix)
{
    vqtest::ScopedTimeZone zone("Europe/Warsaw");
    // 2026-12-15 17:21:01 UTC is 18:21:01 in Warsaw.
    const utils::TimePoint flushTime{utils::Ticks(std::int64_t{1797355261} * utils::kTicksPerSecond)};
    const std::regex pattern("raw_events_2026_12_15_18_21_01_[0-9a-f]{9}\\.jsonl");
    std::set<std::u16string> names;
    for (int i = 0; i < 20; ++i)
    {
        const std::u16string name = events::RawEventsJsonStorageWriter::makeFileName(flushTime);
        EXPECT_TRUE(std::regex_match(utils::toUtf8(name), pattern)) << utils::toUtf8(name);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20U);
}

TEST(RawEventsJsonStorageTest, EveryRunWritesOneFileEvenWithoutEvents)
{
    Settings settings("SaveInLocalStorage=1\n");
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time);

    events::RuleHitCount silent(time.now());
    exportRun(storage, {});
    exportRun(storage, {&silent});  // a class the export leaves out
    // Two runs in the same second still give two files.
    const auto files = filesIn(settings.dir() / "appdata" / "RawEventsJson");
    ASSERT_EQ(files.size(), 2U);
    for (const auto& file : files)
        EXPECT_EQ(fs::file_size(file), 0U);

    // A writer that is dropped without its flush leaves nothing.
    storage.createWriter(kComputer).reset();
    EXPECT_EQ(filesIn(settings.dir() / "appdata" / "RawEventsJson").size(), 2U);
}

TEST(RawEventsJsonStorageTest, BackEndsAreWrittenInOrderAndTheFirstFailureEndsTheRound)
{
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    events::ProcessEvent event(nullptr, time.now());
    event.type = 2;

    {
        auto first = std::make_unique<RecordingBackend>();
        auto second = std::make_unique<RecordingBackend>();
        RecordingBackend& a = *first;
        RecordingBackend& b = *second;
        RawEventsJsonStorage::Backends backends;
        backends.push_back(std::move(first));
        backends.push_back(std::move(second));
        RawEventsJsonStorage storage(scheduler, std::move(backends), log, time);
        exportRun(storage, {&event});
        ASSERT_EQ(a.saved.size(), 1U);
        ASSERT_EQ(b.saved.size(), 1U);
        EXPECT_EQ(a.saved[0].name, b.saved[0].name);
        EXPECT_EQ(a.saved[0].data, b.saved[0].data);
        EXPECT_EQ(a.saved[0].tag, "RawEventsJson");
        EXPECT_NE(a.saved[0].data.find("\"eventType\": \"ProcessTerminate\""), std::string::npos);
    }
    {
        auto failing = std::make_unique<RecordingBackend>(true);
        auto second = std::make_unique<RecordingBackend>();
        RecordingBackend& b = *second;
        RawEventsJsonStorage::Backends backends;
        backends.push_back(std::move(failing));
        backends.push_back(std::move(second));
        RawEventsJsonStorage storage(scheduler, std::move(backends), log, time);
        exportRun(storage, {&event});
        EXPECT_TRUE(b.saved.empty());
        EXPECT_TRUE(log.contains("container unavailable"));
    }
}

TEST(RawEventsJsonStorageTest, AnUnwritableFolderIsLoggedOnceAMinuteAndNeverReachesThePipeline)
{
    Settings settings("SaveInLocalStorage=true\n");
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time);
    // The export folder turns into a file: every save fails, whoever runs the tests.
    const fs::path folder = settings.dir() / "appdata" / "RawEventsJson";
    fs::remove_all(folder);
    std::ofstream(folder) << "not a folder";

    events::ProcessEvent event(nullptr, time.now());
    event.type = 1;
    auto countFailures = [&] {
        std::size_t n = 0;
        for (const auto& [level, text] : log.lines())
            if (level == Error && text.find("Raw events JSON export of computer HOST-1") != std::string::npos)
                ++n;
        return n;
    };
    for (int run = 0; run < 3; ++run)
        EXPECT_NO_THROW(exportRun(storage, {&event}));
    EXPECT_EQ(countFailures(), 1U);

    time.advanceSteady(std::chrono::minutes(1));
    EXPECT_NO_THROW(exportRun(storage, {&event}));
    EXPECT_EQ(countFailures(), 2U);
    EXPECT_TRUE(log.contains("2 similar failures not logged"));
}

TEST(RawEventsJsonStorageTest, ASlowBackEndDoesNotHoldUpTheRun)
{
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    std::promise<void> release;
    auto blocked = std::make_unique<RecordingBackend>(false, release.get_future().share());
    RecordingBackend& backend = *blocked;
    RawEventsJsonStorage::Backends backends;
    backends.push_back(std::move(blocked));
    RawEventsJsonStorage storage(scheduler, std::move(backends), log, time);

    events::ProcessEvent event(nullptr, time.now());
    event.type = 1;
    for (int run = 0; run < 3; ++run)
    {
        // Each run ends while the back end still holds the first file.
        auto writer = storage.createWriter(kComputer);
        writer->consume(event);
        writer->flush();
    }
    release.set_value();
    storage.waitForPendingSaves();
    ASSERT_EQ(backend.saved.size(), 3U);
    EXPECT_NE(backend.saved[0].name, backend.saved[1].name);
}

TEST(RawEventsJsonSaveQueueTest, TextWaitingBeyondTheBoundIsDroppedAndLogged)
{
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    auto failures = std::make_shared<utils::LogRateLimiter>(time, std::chrono::minutes(1));
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> started;
    std::vector<std::u16string> saved;
    bool first = true;
    events::RawEventsJsonSaveQueue queue(
        [&](const std::u16string& name, const std::string&) {
            if (first)
            {
                first = false;
                started.set_value();
                gate.wait();
            }
            saved.push_back(name);
        },
        log, failures, 10);

    // A file bigger than the bound goes when nothing else waits.
    EXPECT_TRUE(queue.enqueue("HOST-1", u"big", std::string(50, 'x')));
    started.get_future().wait();  // the big file is being saved and still counts as waiting
    EXPECT_FALSE(queue.enqueue("HOST-1", u"dropped", "12345"));
    EXPECT_TRUE(log.contains("Raw events JSON export of computer HOST-1 failed while queueing the events"));
    release.set_value();
    queue.waitUntilIdle();
    EXPECT_TRUE(queue.enqueue("HOST-1", u"after", "12345"));
    EXPECT_TRUE(queue.enqueue("HOST-1", u"after2", "12345"));
    queue.waitUntilIdle();
    EXPECT_EQ(saved, (std::vector<std::u16string>{u"big", u"after", u"after2"}));
}

TEST(RawEventsJsonStorageTest, AFolderThatCannotBeMadeLeavesTheStorageWithoutThatBackEnd)
{
    Settings settings("SaveInLocalStorage=true\nLocalStorageDir=blocked/sub\n");
    std::ofstream(settings.dir() / "blocked") << "a file where the folder should be";
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time);
    EXPECT_FALSE(storage.enabled());
    EXPECT_TRUE(log.contains("Couldn't construct RawEventsJsonStorage. "));
    EXPECT_EQ(storage.createWriter(kComputer), nullptr);
}

TEST(RawEventsJsonStorageTest, TheBlobBackEndComesFirstAndOnlyWhenSwitchedOn)
{
    struct Case
    {
        const char* section;
        std::size_t factoryCalls;
        std::size_t backends;
    };
    const Case cases[] = {
        {"SaveInLocalStorage=true\n", 0, 1},
        {"SaveInAzureBlobStorage=true\n", 1, 1},
        {"SaveInAzureBlobStorage=true\nSaveInLocalStorage=true\n", 1, 2},
    };
    for (const Case& c : cases)
    {
        Settings settings(c.section);
        vqtest::FakePeriodicScheduler scheduler;
        vqtest::RecordingReporter log;
        vqtest::FakeTimeSource time(wallClock());
        std::size_t calls = 0;
        // With both on, the blob back end fails: the disk copy stays unwritten only if the blob comes first.
        auto factory = [&](const utils::ConfigurationManager&, std::string_view section, IReporting&) {
            ++calls;
            EXPECT_EQ(section, "JsonEventsStorage");
            return std::unique_ptr<events::IEventsBundleDataStorage>(
                std::make_unique<RecordingBackend>(c.backends == 2));
        };
        RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time, factory);
        EXPECT_EQ(calls, c.factoryCalls) << c.section;
        EXPECT_EQ(storage.backendCount(), c.backends) << c.section;
        if (c.backends == 2)
        {
            exportRun(storage, {});
            EXPECT_TRUE(filesIn(settings.dir() / "appdata" / "RawEventsJson").empty());
            EXPECT_TRUE(log.contains("container unavailable"));
        }
    }

    // Incomplete blob settings: the factory answers nothing and the export stays off.
    Settings settings("SaveInAzureBlobStorage=true\n");
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time,
                                 [](const utils::ConfigurationManager&, std::string_view, IReporting&) {
                                     return std::unique_ptr<events::IEventsBundleDataStorage>();
                                 });
    EXPECT_FALSE(storage.enabled());
}

TEST(RawEventsJsonStorageTest, CleanupIsRegisteredOnceAndRemovesFilesOlderThanTheSetting)
{
    Settings settings("SaveInLocalStorage=true\nEventsCleanupInterval=5m\nRemoveEventsOlderThan=2h\n");
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    RawEventsJsonStorage storage(scheduler, settings.configuration(), log, time);
    storage.scheduleCleanup(settings.configuration());
    storage.scheduleCleanup(settings.configuration());
    // A second handler against the same scheduler adds no second task.
    RawEventsJsonStorage other(scheduler, settings.configuration(), log, time);
    other.scheduleCleanup(settings.configuration());
    ASSERT_EQ(scheduler.count("RawEventsJsonCleanup"), 1U);
    utils::PeriodicTask* task = scheduler.findTask("RawEventsJsonCleanup");
    EXPECT_EQ(task->interval(), std::chrono::minutes(5));
    EXPECT_EQ(task->firstRun(), time.now());

    exportRun(storage, {});
    const fs::path folder = settings.dir() / "appdata" / "RawEventsJson";
    ASSERT_EQ(filesIn(folder).size(), 1U);
    time.advance(std::chrono::minutes(110));
    scheduler.run("RawEventsJsonCleanup");
    EXPECT_EQ(filesIn(folder).size(), 1U);
    time.advance(std::chrono::minutes(20));
    scheduler.run("RawEventsJsonCleanup");
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST(RawEventsJsonStorageTest, CleanupRunsOverEveryBackEndWithTheDefaults)
{
    Settings settings("");
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(wallClock());
    auto first = std::make_unique<RecordingBackend>();
    auto second = std::make_unique<RecordingBackend>();
    RecordingBackend& a = *first;
    RecordingBackend& b = *second;
    RawEventsJsonStorage::Backends backends;
    backends.push_back(std::move(first));
    backends.push_back(std::move(second));
    auto storage = std::make_unique<RawEventsJsonStorage>(scheduler, std::move(backends), log, time);
    storage->scheduleCleanup(settings.configuration());
    EXPECT_EQ(scheduler.findTask("RawEventsJsonCleanup")->interval(), std::chrono::minutes(10));
    // The task keeps the back ends: it may run after the storage that registered it is gone.
    storage.reset();
    scheduler.run("RawEventsJsonCleanup");
    const std::pair<std::int64_t, std::string> expected{utils::Ticks(std::chrono::hours(1)).count(), "RawEventsJson"};
    ASSERT_EQ(a.removals.size(), 1U);
    EXPECT_EQ(a.removals[0], expected);
    ASSERT_EQ(b.removals.size(), 1U);
    EXPECT_EQ(b.removals[0], expected);
}

}  // namespace
