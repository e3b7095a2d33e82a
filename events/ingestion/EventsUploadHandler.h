#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/identifiers/MachineKey.h"
#include "common/threadpool/SimpleTasksQueue.h"
#include "common/threadpool/TaggedThreadPoolTask.h"
#include "common/threadpool/ThreadPool.h"
#include "db/manager/DbPurgeListener.h"
#include "events/ingestion/BundlePasses.h"
#include "events/ingestion/BundleStorageLimits.h"
#include "events/ingestion/EventsArchivePaths.h"
#include "events/ingestion/IEventsUploadHandler.h"
#include "events/ingestion/IngestionDataAreas.h"
#include "events/ingestion/UploadSettings.h"

class IReporting;
namespace bundle
{
class AmsiContentDecoder;
}
namespace utils
{
class ConfigurationManager;
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils
namespace groups
{
class IGroupsManager;
class INode;
}  // namespace groups

namespace events
{

class IAutomaticEventFilters;

class ClientStateManager;
class EventsStatisticMultithreaded;
class EventsUploadBundle;
class IAlarmReporter;
class IBatchWriterFactory;
class IFullDiskNotifier;
class IIngestionTelemetry;
class IRuleEvaluationSource;
class IUploadClientsStatus;
class IngestionMetrics;
class MachineBundlesPool;
class AdmissionBacklog;
struct ProcessingRun;
class ICycleLedger;

using UploadServerPool = utils::ThreadPool<int, utils::TaggedThreadPoolTask<int>, utils::SimpleTasksQueue>;

// The agents' upload road: admits or refuses each uploaded bundle, stores the admitted ones under
// "UnprocessedEvents", queues them per computer and runs one processing task per computer on the Server
// Pool (never two at once for one computer), and measures its own throughput once a minute.
class EventsUploadHandler : public IEventsUploadHandler,
                            public dbc::DbPurgeListener,
                            public std::enable_shared_from_this<EventsUploadHandler>
{
public:
    // What the handler cannot work without; all borrowed, outliving the handler.
    struct Collaborators
    {
        IReporting& reporting;
        utils::ConfigurationManager& configuration;
        groups::IGroupsManager& groups;
        IngestionDataAreas data;
        UploadServerPool& pool;
        utils::IPeriodicScheduler& scheduler;
        utils::ITimeSource& time;
        // Names the stored bundles, dates their reception and ages the storage's files: the wall clock the
        // files on disk or in the container are dated by.
        utils::ITimeSource& storageTime;
        IBatchWriterFactory& writers;
        IAlarmReporter& alarmReporter;
    };

    // What the handler works without; pointers are borrowed.
    struct Options
    {
        // The process's bundle parser when empty.
        BundlePassParserFactory parsers;
        // The computer's node by its key, without registering it; empty when unknown. The groups manager's
        // lookup by UUID when not given.
        std::function<std::shared_ptr<groups::INode>(const utils::MachineKey&)> findComputer;
        EventsStatisticMultithreaded* statistics = nullptr;
        IFullDiskNotifier* fullDiskNotifier = nullptr;
        IUploadClientsStatus* clientsStatus = nullptr;
        // The server's own rule evaluation; shared, as the handler's cycles may outlive whoever assembled it.
        std::shared_ptr<IRuleEvaluationSource> ruleEvaluation;
        // Shared: the handler, and its measurement thread, may outlive whoever assembled it.
        std::shared_ptr<IIngestionTelemetry> telemetry;
        std::function<std::unique_ptr<IEventsConsumer>(const utils::MachineKey&)> rawEventsWriter;
        // Once a minute on the measurement thread, after the measurement: the module information cache's
        // statistics.
        std::function<void()> modulesCacheStep;
        std::function<StorageDays()> storageDays;
        // Keeps each cycle's rows and the archiving of its bundles in step across a crash; none: not kept.
        std::shared_ptr<ICycleLedger> cycleLedger;
        // The rule actions of a computer's cycle (see BundlePasses); none: the server takes no rule actions.
        std::function<std::unique_ptr<IEventsConsumer>(const std::shared_ptr<groups::INode>&, IEventsConsumer& writer,
                                                       std::function<bool(std::int32_t)> actOn)>
            ruleActions;
        // The incident reactor of a cycle (see BundlePasses); none: incident reports tell nobody.
        std::function<std::unique_ptr<IEventsConsumer>()> incidentReactor;
        std::optional<LocalDatabaseDirectories> localDatabaseDirectories;
        EventsArchivePaths::Options storageOptions;
        bool cloud = false;
        bool edrDataMigrated = false;
    };

    static constexpr const char* kOldFormatMagic = "KORVADRV";

    EventsUploadHandler(Collaborators collaborators, Options options);
    ~EventsUploadHandler() override;
    EventsUploadHandler(const EventsUploadHandler&) = delete;
    EventsUploadHandler& operator=(const EventsUploadHandler&) = delete;

    UploadOutcome upload(UploadRoute route, const utils::MachineKey& computer, const boost::uuids::uuid& bundleUuid,
                         std::string_view body) override;
    void touchLastUploadTime() override;
    void restoreStoredBundles() override;
    utils::TimePoint getLastUploadTime() const override;
    bool allowScheduling() override;
    bool requestExit() override;

    // Purge notifications: the next cycle of a computer drops its writer state.
    void onPurgeStart() override;
    void onPurgeComplete(std::int32_t purgeId) override;

    // Queues the computer's processing task; false when nothing was queued.
    bool scheduleEventsUpload(const utils::MachineKey& computer, bool asynchronous, bool requeue);

    // One measurement now (the once-a-minute step); for the measurement thread and tests.
    void measureNow();

    const UploadSettings& settings() const noexcept { return m_settings; }
    EventsArchivePaths& archive() noexcept { return *m_archive; }
    MachineBundlesPool& receivedBundles() noexcept { return *m_received; }
    const std::string& currentDatabaseId() const noexcept { return m_databaseId; }
    // When the last finished purge happened, as its statistics record it; empty until one is known.
    std::optional<utils::TimePoint> lastPurgeTime() const;

    // Run after each completed purge, on the purge's thread; may be null.
    void setAutomaticEventFilters(std::shared_ptr<IAutomaticEventFilters> filters);

private:
    void archiveStoredBundles(EventsArchivePaths::RestoredBundles& restored,
                              const std::unordered_set<std::u16string>& stored);
    std::shared_ptr<const bundle::AmsiContentDecoder> readScriptContentDecoder();

    UploadOutcome admitAndStore(UploadRoute route, const utils::MachineKey& computer,
                                const boost::uuids::uuid& bundleUuid, std::string_view body);
    // The removed-computer check: true when the computer may upload.
    bool isManagedComputer(const utils::MachineKey& computer);
    bool isFlushed(const utils::MachineKey& computer);
    // Full queue for a computer without queued bundles.
    bool isQueueFullFor(const utils::MachineKey& computer);
    // The bytes of the computer's bundles that wait in its queue.
    std::uint64_t queuedBytesOf(const utils::MachineKey& computer);
    bool isOverComputerLimit(const utils::MachineKey& computer);
    bool isComputerBehind(const utils::MachineKey& computer);
    // Stores and queues the bundle; the future of its processing.
    std::future<bool> storeBundle(const utils::MachineKey& computer, const boost::uuids::uuid& bundleUuid,
                                  std::string_view body, bool asynchronous);
    bool runUploadTask(bool asynchronous, const std::shared_ptr<groups::INode>& node,
                       const utils::MachineKey& computer);
    bool processQueuedBundles(const std::shared_ptr<groups::INode>& node, const utils::MachineKey& computer);
    std::shared_ptr<std::timed_mutex> admissionLock(const utils::MachineKey& computer);
    void startMeasurement();
    void readDatabaseId();
    // Reads the time of the purge last announced; keeps the known time when there is none to read.
    void loadPurgeState();
    // After a failed cycle that was not the database being away: the computer's next task runs after the
    // work queued behind it, and a computer that keeps failing sets its first bundle aside.
    void recoverFromFailure(bool asynchronous, const std::shared_ptr<groups::INode>& node,
                            const utils::MachineKey& computer);

    Collaborators m_c;
    Options m_o;
    UploadSettings m_settings;
    std::atomic<std::int64_t> m_lastUploadTime;
    std::atomic<bool> m_exitRequested{false};
    std::unique_ptr<EventsArchivePaths> m_archive;
    std::unique_ptr<MachineBundlesPool> m_received;
    std::unique_ptr<MachineBundlesPool> m_firstPassDone;
    // The bytes of the bundles admitted and not yet done with: queued, or in a cycle until it has stored them.
    std::shared_ptr<std::atomic<std::uint64_t>> m_waitingBytes = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<AdmissionBacklog> m_backlog;
    std::unique_ptr<ClientStateManager> m_clientStates;
    std::string m_databaseId;
    std::atomic<bool> m_purgeChanged{false};
    std::atomic<std::int32_t> m_purgeId{-1};
    mutable std::mutex m_purgeTimeMutex;
    std::optional<utils::TimePoint> m_lastPurgeTime;
    std::unique_ptr<BundlePasses> m_passes;
    std::unique_ptr<IngestionMetrics> m_metrics;

    std::mutex m_admissionLocksMutex;
    std::unordered_map<utils::MachineKey, std::shared_ptr<std::timed_mutex>> m_admissionLocks;
    std::mutex m_failuresMutex;
    std::unordered_map<std::int32_t, int> m_failures;

    // The measurement thread: started at the first scheduling, ended with the handler.
    std::once_flag m_measurementStarted;
    std::mutex m_measurementMutex;
    std::condition_variable m_measurementWake;
    bool m_measurementStop = false;
    std::thread m_measurementThread;

    std::mutex m_automaticFiltersMutex;
    std::shared_ptr<IAutomaticEventFilters> m_automaticFilters;
};

}  // namespace events
