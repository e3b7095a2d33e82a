#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/identifiers/MachineKey.h"
#include "events/model/IEventsConsumer.h"

class IReporting;
namespace utils
{
class LogRateLimiter;
}

namespace utils
{
class ConfigurationManager;
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils

namespace events
{

class IEventsBundleDataStorage;
class RawEventsJsonSaveQueue;

// The raw-event export: every event of a processing run written as JSON lines, one file per run, kept
// for a while on a local disk, in a blob container, or both (section "JsonEventsStorage"). Owns the back
// ends and registers their age clean-up. Writers and the clean-up task share the back ends, so neither
// depends on the storage outliving them. Files are saved on a thread of the storage's own, so the runs
// never wait for a back end. createWriter may be called from any thread.
class RawEventsJsonStorage
{
public:
    using Backends = std::vector<std::unique_ptr<IEventsBundleDataStorage>>;
    // Builds the blob back end from the section's settings; null when the settings are incomplete
    // (after logging what is missing). Connection failures are thrown and end the construction.
    using AzureBackendFactory = std::function<std::unique_ptr<IEventsBundleDataStorage>(
        const utils::ConfigurationManager& configuration, std::string_view section, IReporting& reporting)>;

    static constexpr std::string_view kSection = "JsonEventsStorage";
    static constexpr std::string_view kTag = "RawEventsJson";
    static constexpr std::string_view kCleanupTaskName = "RawEventsJsonCleanup";

    // Reads the section and builds the enabled back ends, the blob one first. Without an Azure factory,
    // SaveInAzureBlobStorage adds nothing.
    RawEventsJsonStorage(utils::IPeriodicScheduler& scheduler, const utils::ConfigurationManager& configuration,
                         IReporting& reporting, utils::ITimeSource& time, AzureBackendFactory azure = {});
    // Over back ends built elsewhere.
    RawEventsJsonStorage(utils::IPeriodicScheduler& scheduler, Backends backends, IReporting& reporting,
                         utils::ITimeSource& time);
    ~RawEventsJsonStorage();
    RawEventsJsonStorage(const RawEventsJsonStorage&) = delete;
    RawEventsJsonStorage& operator=(const RawEventsJsonStorage&) = delete;

    // Registers "RawEventsJsonCleanup" once per scheduler, first run at once; nothing without back ends.
    void scheduleCleanup(const utils::ConfigurationManager& configuration);
    // A writer for one run of that computer, or null when the export is off.
    std::unique_ptr<IEventsConsumer> createWriter(const utils::MachineKey& computer);

    // Blocks until every file handed over so far has been saved or has failed (shutdown, tests).
    void waitForPendingSaves();

    bool enabled() const noexcept { return !m_backends->empty(); }
    std::size_t backendCount() const noexcept { return m_backends->size(); }

private:
    std::shared_ptr<const Backends> m_backends;
    utils::IPeriodicScheduler& m_scheduler;
    IReporting& m_reporting;
    utils::ITimeSource& m_time;
    // Shared by the writers: a back end that keeps failing gets one line a minute, not one per run.
    std::shared_ptr<utils::LogRateLimiter> m_failures;
    // Null without back ends; writers share it, so a writer may outlive the storage.
    std::shared_ptr<RawEventsJsonSaveQueue> m_saves;
};

}  // namespace events
