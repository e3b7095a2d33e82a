/*
 * Reads which back ends the raw-event export uses, hands each run a writer, and registers the task
 * that deletes old files. The back ends sit in one shared, constant list that the save function
 * and the clean-up task both hold. A writer passes its text to the save queue, whose thread runs
 * the save function over the list. An empty list switches the whole export off: no queue, no
 * clean-up task, and createWriter returns null.
 */
#include "events/storage/RawEventsJsonStorage.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/reporting/LogRateLimiter.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "events/ingestion/EventsBundleDataDiskStorage.h"
#include "events/ingestion/IEventsBundleDataStorage.h"
#include "events/storage/RawEventsJsonSaveQueue.h"
#include "events/storage/RawEventsJsonStorageWriter.h"

namespace events
{
namespace
{

constexpr utils::Ticks kDefaultCleanupInterval = std::chrono::minutes(10);
constexpr utils::Ticks kDefaultMaximumAge = std::chrono::hours(1);
constexpr auto kFailureReportInterval = std::chrono::minutes(1);
// Text waiting for slow back ends beyond this is dropped rather than held in memory.
constexpr std::size_t kMaximumWaitingBytes = std::size_t{256} << 20;

// Full path of a setting in the section: "SaveInLocalStorage" becomes
// "JsonEventsStorage.SaveInLocalStorage".
std::string settingPath(std::string_view key)
{
    return fmt::format("{}.{}", RawEventsJsonStorage::kSection, key);
}

// Returns the back ends in the order they will be saved to; both switches default to off, which
// gives an empty list. A filesystem_error is logged and the back ends built before it are kept,
// while other exceptions pass through to the constructor's caller.
RawEventsJsonStorage::Backends readBackends(const utils::ConfigurationManager& configuration, IReporting& reporting,
                                            utils::ITimeSource& time,
                                            const RawEventsJsonStorage::AzureBackendFactory& azure)
{
    RawEventsJsonStorage::Backends backends;
    try
    {
        // Calling an empty std::function would throw, hence the test of azure.
        if (configuration.getBoolAtPath(settingPath("SaveInAzureBlobStorage"), false) && azure)
        {
            if (auto backend = azure(configuration, RawEventsJsonStorage::kSection, reporting))
                backends.push_back(std::move(backend));
        }
        if (configuration.getBoolAtPath(settingPath("SaveInLocalStorage"), false))
        {
            const std::filesystem::path appData = configuration.appDataDirectory(true);
            const std::string directory = configuration.getPathAtPath(settingPath("LocalStorageDir"), appData.string());
            // Old exports go file by file: the tag directory holds nothing but them.
            backends.push_back(std::make_unique<EventsBundleDataDiskStorage>(
                directory,
                EventsBundleDataDiskStorage::TagDeclarations{{std::string(RawEventsJsonStorage::kTag), false}},
                reporting, false, time));
        }
    }
    catch (const std::filesystem::filesystem_error& error)
    {
        reporting.logWithException(Error, error, "Couldn't construct RawEventsJsonStorage");
    }
    return backends;
}

}  // namespace

RawEventsJsonStorage::RawEventsJsonStorage(utils::IPeriodicScheduler& scheduler,
                                           const utils::ConfigurationManager& configuration, IReporting& reporting,
                                           utils::ITimeSource& time, AzureBackendFactory azure)
    : RawEventsJsonStorage(scheduler, readBackends(configuration, reporting, time, azure), reporting, time)
{
}

RawEventsJsonStorage::RawEventsJsonStorage(utils::IPeriodicScheduler& scheduler, Backends backends,
                                           IReporting& reporting, utils::ITimeSource& time)
    : m_backends(std::make_shared<const Backends>(std::move(backends))),
      m_scheduler(scheduler),
      m_reporting(reporting),
      m_time(time),
      m_failures(std::make_shared<utils::LogRateLimiter>(time, kFailureReportInterval))
{
    // m_saves stays null here, and that is what createWriter and waitForPendingSaves test.
    if (m_backends->empty())
        return;
    // Back ends in order; the first that fails ends the file's round and the failure is logged.
    auto save = [backends = m_backends](const std::u16string& fileName, const std::string& text) {
        for (const auto& backend : *backends)
            backend->save(text, kTag, fileName);
    };
    // The lambda holds the list itself, so the queue's thread can go on saving for a writer that
    // outlives this object.
    m_saves = std::make_shared<RawEventsJsonSaveQueue>(std::move(save), m_reporting, m_failures, kMaximumWaitingBytes);
}

RawEventsJsonStorage::~RawEventsJsonStorage() = default;

void RawEventsJsonStorage::scheduleCleanup(const utils::ConfigurationManager& configuration)
{
    // The task name is the key: a second call finds the first call's task and adds nothing.
    if (m_backends->empty() || m_scheduler.findTask(kCleanupTaskName) != nullptr)
        return;
    const utils::Ticks interval =
        configuration.getDurationAtPath(settingPath("EventsCleanupInterval"), kDefaultCleanupInterval);
    // The body reads the maximum age anew at each run, but the interval is read once, at
    // registration. It keeps a reference to configuration, which therefore has to outlive the
    // task.
    auto body = [backends = m_backends, &configuration]() {
        const utils::Ticks maximumAge =
            configuration.getDurationAtPath(settingPath("RemoveEventsOlderThan"), kDefaultMaximumAge);
        for (const auto& backend : *backends)
            backend->removeOlderThan(maximumAge.count(), kTag);
    };
    m_scheduler.addTask(
        std::make_unique<utils::PeriodicTask>(std::move(body), m_reporting, std::string(kCleanupTaskName),
                                              utils::PeriodicTask::Function(), interval, m_time.now(), m_time));
}

// Writers get shared ownership of the queue and the limiter, but plain references to reporting and
// the clock, which have to outlive them.
std::unique_ptr<IEventsConsumer> RawEventsJsonStorage::createWriter(const utils::MachineKey& computer)
{
    if (m_saves == nullptr)
        return nullptr;
    return std::make_unique<RawEventsJsonStorageWriter>(computer, m_saves, m_reporting, m_failures, m_time);
}

void RawEventsJsonStorage::waitForPendingSaves()
{
    if (m_saves != nullptr)
        m_saves->waitUntilIdle();
}

}  // namespace events
