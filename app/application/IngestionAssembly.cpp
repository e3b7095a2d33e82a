#include "app/application/IngestionAssembly.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "app/application/IngestionTelemetry.h"
#include "app/application/UploadNotifications.h"
#include "app/routing/StoredEventsSource.h"
#include "cloud/modinfo/ModuleInfoCacheStatisticsText.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IDataAccessFactory.h"
#include "db/access/IDatabaseServerData.h"
#include "db/groups/IGroupsManager.h"
#include "events/ingestion/AzureBlobStorageConfig.h"
#include "events/ingestion/BundleStorageLimits.h"
#include "events/ingestion/EventsBundleDataAzureStorage.h"
#include "events/ingestion/IEventsBundleDataStorage.h"
#include "events/storage/RawEventsJsonStorage.h"
#include "eventwriter/SqlBatchWriterFactory.h"
#include "eventwriter/SqlCycleLedger.h"
#include "rules/actions/IncidentsConsumerReactor.h"
#include "rules/actions/RulesActionsHandlerFactory.h"
#include "rules/engine/PooledRuleEvaluation.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "tasks/database/DbPurgeTask.h"
#include "tasks/groups/IGroupsCache.h"

namespace application
{

IngestionAssembly::IngestionAssembly(const Collaborators& c, events::UploadServerPool& pool)
{
    const int eventsDays = c.storageDaysEvents;
    const int alarmsDays = c.storageDaysAlarms;
    eventwriter::SqlBatchWriterFactory::Collaborators writers{
        c.reporting,
        c.configuration,
        c.scheduler,
        utils::defaultTimeSource(),
        c.connections,
        c.statements,
        c.dataAccess,
        c.groups,
        c.moduleInfoCache,
        c.notifications,
        c.delayedWriters,
        [eventsDays, alarmsDays] { return std::make_pair(eventsDays, alarmsDays); },
        std::nullopt,
        c.cloudIncidentReports,
        std::make_unique<StoredEventsSource>(c.reporting, c.connections, c.statements, &c.configuration,
                                             c.moduleInfoCache)};
    if (c.floodPrevention && c.rulesDataChange && c.notifications)
        writers.floodPrevention.emplace(rules::UploadFloodPreventionParts{
            c.reporting, *c.floodPrevention, *c.notifications, *c.rulesDataChange, c.groups, utils::defaultTimeSource(),
            c.ruleTargets, c.telemetry, c.ruleEngine});
    m_writers = std::make_unique<eventwriter::SqlBatchWriterFactory>(std::move(writers));
    m_notifications = std::make_unique<UploadNotifications>(c.notifications, c.delayedWriters);

    const events::IngestionDataAreas uploadData{
        da::supplyDataArea<da::IDatabaseServerData>(c.dataAccess), da::supplyDataArea<da::IPurgeData>(c.dataAccess),
        da::supplyDataArea<da::IGroupsData>(c.dataAccess),
        da::supplyDataAreas<da::IRulesVersionsData, da::IStoredRulesData>(c.dataAccess),
        da::supplyDataArea<da::IPerformanceStatsData>(c.dataAccess)};
    const events::EventsUploadHandler::Collaborators handler{c.reporting,
                                                             c.configuration,
                                                             c.groups,
                                                             uploadData,
                                                             pool,
                                                             c.scheduler,
                                                             utils::defaultTimeSource(),
                                                             utils::defaultTimeSource(),
                                                             *m_writers,
                                                             c.alarmReporter};
    events::EventsUploadHandler::Options options;
    if (groups::IGroupsCache* cache = c.groupsCache)
        options.findComputer = [cache](const utils::MachineKey& key) { return cache->findByKey(key); };
    options.statistics = c.statistics;
    options.fullDiskNotifier = m_notifications.get();
    options.clientsStatus = m_notifications.get();
    options.storageDays = [eventsDays, alarmsDays] { return events::StorageDays{eventsDays, alarmsDays}; };
    options.cloud = c.cloud;
    options.cycleLedger = std::make_shared<eventwriter::SqlCycleLedger>(
        c.reporting, c.connections, c.statements, da::supplyDataArea<da::IDatabaseServerData>(c.dataAccess));
    // The bundle storage limits also guard the volumes of a database server on this machine.
    try
    {
        if (const std::optional<da::DbDirectoryPaths> paths =
                da::supplyDataArea<da::IDatabaseServerData>(c.dataAccess)()->getLocalDbTempDirPath())
            options.localDatabaseDirectories = events::LocalDatabaseDirectories{paths->tmpdir, paths->datadir};
    }
    catch (const std::exception& e)
    {
        c.reporting.errorWithException(e, "Cannot read the directories of the local database");
    }
    options.edrDataMigrated = c.configuration.getBoolAtPath("Server.EdrDataMigrated", false);
    if (c.telemetry)
        options.telemetry = std::make_shared<IngestionTelemetry>(*c.telemetry);
    // The cache belongs to the cloud assembly, which outlives this handler: the application lets the
    // handler go, with its measurement thread, before the cache.
    if (cloudutils::IModuleInfoCache* cache = c.moduleInfoCache)
        options.modulesCacheStep = [cache, &reporting = c.reporting] {
            cloudutils::logModuleInfoCacheStatistics(*cache, reporting);
        };
    m_rawEvents = std::make_shared<events::RawEventsJsonStorage>(
        c.scheduler, c.configuration, c.reporting, utils::defaultTimeSource(),
        [](const utils::ConfigurationManager& configuration, std::string_view section,
           IReporting& reporting) -> std::unique_ptr<events::IEventsBundleDataStorage> {
            if (auto azure = events::readAzureBlobStorageConfig(configuration, reporting, section))
                return events::createEventsBundleDataAzureStorage(*azure, reporting, utils::defaultTimeSource());
            return nullptr;
        });
    m_rawEvents->scheduleCleanup(c.configuration);
    if (m_rawEvents->enabled())
        // Shared: the upload routes keep the handler, and with it this writer factory, past the assembly.
        options.rawEventsWriter = [raw = m_rawEvents](const utils::MachineKey& computer) {
            return raw->createWriter(computer);
        };
    if (rules::RuleEngineLazyLoaderWrapper* engine = c.ruleEngine)
    {
        // One evaluator per Server Pool thread at most, as the pool stands when a cycle takes one.
        m_ruleEvaluation = std::make_shared<rules::PooledRuleEvaluation>(
            c.reporting, c.configuration, *engine,
            [&pool] { return static_cast<std::size_t>(std::max<std::int64_t>(pool.workerCount(), 0)); },
            da::supplyDataArea<da::IRulesVersionsData>(c.dataAccess), utils::defaultTimeSource(), c.ruleTargets);
        engine->addResetListener(m_ruleEvaluation);
        options.ruleEvaluation = m_ruleEvaluation;
    }
    if (c.remediations)
    {
        // Shared with the handler, which the upload routes may keep past this assembly.
        m_ruleActions = std::make_shared<rules::RulesActionsHandlerFactory>(
            c.reporting, c.configuration,
            rules::RulesActionsHandlerFactory::Areas{
                {da::supplyDataArea<da::IModuleInformationData>(c.dataAccess),
                 da::supplyDataArea<da::IHashBlockingData>(c.dataAccess),
                 da::supplyDataArea<da::IBlockedHashesData>(c.dataAccess),
                 da::supplyDataArea<da::IRuleActionsData>(c.dataAccess)},
                da::supplyDataAreas<da::IAlarmFloodData, da::IObjectTargetsData>(c.dataAccess),
                da::supplyDataArea<da::IActionHistoryData>(c.dataAccess)},
            *c.remediations, c.moduleInfoCache, utils::defaultTimeSource(), options.edrDataMigrated,
            c.cloudRemediation);
        options.ruleActions = [actions = m_ruleActions](const std::shared_ptr<groups::INode>& computer,
                                                        events::IEventsConsumer& writer,
                                                        std::function<bool(std::int32_t)> actOn) {
            return actions->beginCycle(computer, writer, std::move(actOn));
        };
    }
    else
    {
        c.reporting.error("The server has no remediations: rule actions are not carried out");
    }
    if (c.incidentsCallback)
        options.incidentReactor = [&reporting = c.reporting, callback = c.incidentsCallback] {
            return std::make_unique<rules::IncidentsConsumerReactor>(reporting, callback);
        };
    m_handler = std::make_shared<events::EventsUploadHandler>(handler, std::move(options));
    // A purge makes the next cycle of each computer drop the writer state it kept.
    if (auto* purge = dynamic_cast<tasks::DbPurgeTask*>(c.scheduler.findTask("DbPurgeTask")))
        purge->addPurgeListener(m_handler);
}

IngestionAssembly::~IngestionAssembly()
{
    // Tasks still queued find the handler gone and do nothing; its bundles stay stored for the next start.
    m_handler.reset();
}

void IngestionAssembly::start()
{
    m_handler->allowScheduling();
    // After a pause the bundles found at the first start are still queued: reading them again would queue
    // them twice.
    if (!m_restored)
    {
        m_restored = true;
        m_handler->restoreStoredBundles();
    }
}

void IngestionAssembly::stop()
{
    m_handler->requestExit();
}

}  // namespace application
