#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <memory_resource>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "events/model/ProcessInfo.h"
#include "eventwriter/ExistingModuleReference.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/NewPosixExecProcessReference.h"
#include "eventwriter/ProcessCache.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::ProcessInfo;

namespace
{

utils::UniqueModuleIdentifier processCacheImage(std::uint8_t seed)
{
    utils::UniqueModuleIdentifier identifier;
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    digest.fill(seed);
    identifier.sha1 = digest;
    return identifier;
}

ProcessInfo processCacheInfo(std::int64_t key, std::uint8_t image)
{
    ProcessInfo info;
    info.uniqueIdentifier = key;
    info.imageIdentity = processCacheImage(image);
    return info;
}

std::shared_ptr<eventwriter::ModuleReference> processCacheModule(std::uint8_t image)
{
    return std::make_shared<eventwriter::ExistingModuleReference>(image, processCacheImage(image));
}

std::shared_ptr<ProcessReference> processCacheExisting(std::int64_t id, std::uint8_t image)
{
    return std::make_shared<eventwriter::ExistingProcessReference>(id, 0, 1, nullptr, processCacheModule(image));
}

template <typename Reference = eventwriter::NewProcessReference, typename... Extra>
std::shared_ptr<Reference> processCacheNew(std::shared_ptr<ProcessReference> parent, std::uint8_t image, Extra... extra)
{
    return std::make_shared<Reference>(extra..., std::move(parent), processCacheModule(image), utils::TimePoint{}, 1,
                                       eventwriter::PathTokens{}, nullptr, nullptr, eventwriter::PathTokens{},
                                       std::nullopt, utils::TimePoint{}, eventwriter::PathTokens{}, std::nullopt,
                                       std::nullopt, false, 0);
}

// A steady clock that moves only when the test says so.
struct ProcessCacheClock
{
    std::int64_t now = 1'000'000;
    eventwriter::ProcessCache::Clock function()
    {
        return [this] { return now; };
    }
};

TEST(ProcessCache, FindsAProcessOnlyWithItsImage)
{
    ProcessCacheClock clock;
    eventwriter::ProcessCache cache(100, 100, clock.function());
    const auto info = processCacheInfo(42, 1);
    EXPECT_EQ(cache.find(info), nullptr);
    auto reference = processCacheExisting(7, 1);
    cache.add(info, reference);
    EXPECT_EQ(reference->cacheKey, 42);
    EXPECT_EQ(cache.find(info), reference);

    // The same key with another image and no exec predecessor: the stale entry goes.
    EXPECT_EQ(cache.find(processCacheInfo(42, 2)), nullptr);
    EXPECT_EQ(cache.processCount(), 0u);
    EXPECT_EQ(cache.find(info), nullptr);
}

TEST(ProcessCache, AnEventOfTheReplacedImageFindsTheExecPredecessor)
{
    eventwriter::ProcessCache cache(100, 100, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto original = processCacheExisting(7, 1);
    auto exec = processCacheNew<eventwriter::NewPosixExecProcessReference>(original, 2, false);
    cache.add(processCacheInfo(42, 2), exec);
    EXPECT_EQ(cache.find(processCacheInfo(42, 1)), original);
    EXPECT_EQ(cache.processCount(), 1u);
    EXPECT_EQ(cache.find(processCacheInfo(42, 2)), exec);
    EXPECT_EQ(exec->getExecPredecessor(), original);
    EXPECT_EQ(exec->getReplacedImage(), nullptr);
}

TEST(ProcessCache, AddKeepsTheFirstReference)
{
    eventwriter::ProcessCache cache(100, 100, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto first = processCacheExisting(7, 1);
    auto second = processCacheExisting(8, 1);
    cache.add(processCacheInfo(42, 1), first);
    cache.add(processCacheInfo(42, 1), second);
    EXPECT_EQ(cache.find(processCacheInfo(42, 1)), first);
    EXPECT_EQ(second->cacheKey, 42);
}

TEST(ProcessCache, RemovingAProcessRemovesTheImagesItReplaced)
{
    eventwriter::ProcessCache cache(100, 100, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto first = processCacheNew(nullptr, 1);
    auto second = processCacheNew<eventwriter::NewPosixExecProcessReference>(first, 2, true);
    auto third = processCacheNew<eventwriter::NewPosixExecProcessReference>(second, 3, true);
    auto unrelated = processCacheExisting(9, 4);
    cache.add(processCacheInfo(1, 1), first);
    cache.add(processCacheInfo(2, 2), second);
    cache.add(processCacheInfo(3, 3), third);
    cache.add(processCacheInfo(4, 4), unrelated);
    EXPECT_EQ(third->getReplacedImage(), second);
    cache.remove(3);
    EXPECT_EQ(cache.processCount(), 1u);
    EXPECT_EQ(cache.find(processCacheInfo(4, 4)), unrelated);
    cache.remove(99);
    EXPECT_EQ(cache.processCount(), 1u);
}

TEST(ProcessCache, CleanupDropsWhatAgedBeyondItsLifetime)
{
    ProcessCacheClock clock;
    eventwriter::ProcessCache cache(1000, 500, clock.function());
    auto old = processCacheExisting(1, 1);
    auto touched = processCacheExisting(2, 2);
    cache.add(processCacheInfo(1, 1), old);
    cache.add(processCacheInfo(2, 2), touched);
    cache.storeCommandLineId(std::make_shared<const std::u16string>(u"a.exe -x"), 77);
    clock.now += 600;
    cache.find(processCacheInfo(2, 2));
    clock.now += 401;
    cache.cleanup(clock.now);
    EXPECT_EQ(cache.find(processCacheInfo(1, 1)), nullptr);
    EXPECT_EQ(cache.find(processCacheInfo(2, 2)), touched);
    // 1001 ticks after it was stored the command line is past its 500.
    EXPECT_FALSE(cache.findCommandLineId(std::make_shared<const std::u16string>(u"a.exe -x")).has_value());

    cache.storeCommandLineId(std::make_shared<const std::u16string>(u"b.exe"), 78);
    clock.now += 500;
    cache.maintain();
    // Exactly the lifetime is not beyond it.
    EXPECT_EQ(cache.findCommandLineId(std::make_shared<const std::u16string>(u"b.exe")), 78);
}

TEST(ProcessCache, CommandLinesAreKeyedByTheirText)
{
    eventwriter::ProcessCache cache(100, 100, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    cache.storeCommandLineId(std::make_shared<const std::u16string>(u"cmd /c dir"), 5);
    EXPECT_EQ(cache.findCommandLineId(std::make_shared<const std::u16string>(u"cmd /c dir")), 5);
    EXPECT_FALSE(cache.findCommandLineId(std::make_shared<const std::u16string>(u"CMD /c dir")).has_value());
    EXPECT_EQ(cache.commandLineCount(), 1u);
}

TEST(ProcessCache, ListsNewProcessesNotStoredAndNumbersThem)
{
    eventwriter::ProcessCache cache(100, 100, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto stored = processCacheNew(nullptr, 1);
    auto waiting = processCacheNew(nullptr, 2);
    stored->markStored();
    cache.add(processCacheInfo(1, 1), stored);
    cache.add(processCacheInfo(2, 2), waiting);
    cache.add(processCacheInfo(3, 3), processCacheExisting(3, 3));
    const auto unstored = cache.newUnstoredProcesses();
    ASSERT_EQ(unstored.size(), 1u);
    EXPECT_EQ(unstored.front(), waiting);
    EXPECT_EQ(cache.nextSequence(), 0u);
    EXPECT_EQ(cache.nextSequence(), 1u);
}

TEST(ProcessCache, WaitingRecordsSurviveIntoTheNextWorkersQueue)
{
    eventwriter::ProcessCache cache(100, 100, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto process = processCacheNew(nullptr, 1);
    cache.add(processCacheInfo(1, 1), process);

    std::pmr::monotonic_buffer_resource firstArena;
    eventwriter::SqlEventRecords firstQueue{std::pmr::polymorphic_allocator<eventwriter::SqlEventRecord>(&firstArena)};
    for (int i = 0; i < 4; ++i)
    {
        firstQueue.emplace_back();
        firstQueue.back().id = 100 + i;
        firstQueue.back().detail.firstText = u"dir\\";
    }
    process->pendingRecord(ProcessReference::StartRecord).queuePosition = 3;
    process->pendingRecord(ProcessReference::EndRecord).queuePosition = 1;
    cache.keepPendingRecords(firstQueue);
    // A second keep (the failure path after the batch) copies nothing twice.
    cache.keepPendingRecords(firstQueue);
    ASSERT_EQ(cache.keptRecords().size(), 2u);
    EXPECT_EQ(cache.keptRecords().capacity(), 2u);
    firstQueue.clear();

    std::pmr::monotonic_buffer_resource secondArena;
    eventwriter::SqlEventRecords secondQueue{
        std::pmr::polymorphic_allocator<eventwriter::SqlEventRecord>(&secondArena)};
    cache.restoreKeptRecords(secondQueue);
    ASSERT_EQ(secondQueue.size(), 2u);
    EXPECT_TRUE(cache.keptRecords().empty());
    const auto start = process->pendingRecord(ProcessReference::StartRecord).queuePosition;
    const auto end = process->pendingRecord(ProcessReference::EndRecord).queuePosition;
    ASSERT_TRUE(start && end);
    EXPECT_EQ(secondQueue[*start].id, 103);
    EXPECT_EQ(secondQueue[*end].id, 101);
    EXPECT_EQ(secondQueue[*start].detail.firstText, u"dir\\");
    EXPECT_FALSE(process->pendingRecord(ProcessReference::StartThroughParentRecord).queuePosition.has_value());

    // Nothing waits any more: the store gives its memory back.
    process->pendingRecord(ProcessReference::StartRecord).queuePosition.reset();
    process->pendingRecord(ProcessReference::EndRecord).queuePosition.reset();
    cache.keepPendingRecords(secondQueue);
    EXPECT_EQ(cache.keptRecords().capacity(), 0u);
}

TEST(ProcessCache, LifetimesComeFromTheSettingsOrTheirDefaults)
{
    vqtest::TempDir dir("vq-process-cache");
    std::ofstream(dir / "VqServer.ini") << "[Server]\nAppDataDir=" << dir.path().string()
                                        << "\nCachedProcessLifeTime=not-a-duration\nCachedCmdLineLifeTime=2h\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, dir / "VqServer.ini", utils::ConfigurationManager::Role::Server);
    eventwriter::ProcessCache cache(configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    EXPECT_EQ(cache.processLifetime(), 108'000'000'000);
    EXPECT_EQ(cache.commandLineLifetime(), 72'000'000'000);
}

}  // namespace
