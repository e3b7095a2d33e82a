/*
 * Fills the application's periodic scheduler with its background tasks and connects them to the
 * database, the cloud service, the console and the agent services. configurePeriodicScheduler
 * drives it: settings, the cloud flag, the database type and the presence of optional services
 * decide which tasks are added, and three helpers add the console synchronisation, the audit
 * export and the extended incident rules matcher. The scheduler owns the tasks, while they borrow
 * much of what they use from the application through raw pointers, references and suppliers made
 * from it. The assemblies and the scheduler must therefore exist before the set-up and stay alive
 * while tasks can run.
 */
#include "app/application/Application.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agents/control/ComputerInfoHandler.h"
#include "agents/control/RulesEvaluationDataChangeHandler.h"
#include "agents/downloads/DownloadModuleCleanerTask.h"
#include "agents/remediations/RemediationsManager.h"
#include "app/application/AgentsAssembly.h"
#include "app/application/CloudAssembly.h"
#include "app/application/ConsoleAssembly.h"
#include "app/application/IngestionAssembly.h"
#include "app/essentials/EssentialServerObjects.h"
#include "app/routing/ApplicationCallbacks.h"
#include "app/statistics/DatabaseDetectionStatistics.h"
#include "app/statistics/TalisoSyncDetectionStatisticsTask.h"
#include "cloud/reputation/ICloudUtils.h"
#include "cloud/telemetry/CPUAndMemoryUsageMeasurmentTask.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MemoryAllocationsReportTask.h"
#include "cloud/telemetry/NetworkLoadMeasurmentTask.h"
#include "common/config/ConfigurationManager.h"
#include "common/memory/SharedBlockCache.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/scheduler/PeriodicTaskStartError.h"
#include "console/audit/IRemoteSyslogWriter.h"
#include "console/audit/RemoteSyslogSetup.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/export/AuditExportTask.h"
#include "console/sync/MendrixMachinesMetadataSyncTask.h"
#include "console/sync/OvIncidentNotificationsTask.h"
#include "console/sync/TALISOAdSynchronizationTask.h"
#include "console/sync/TALISODetectionEventsSyncTask.h"
#include "console/sync/TALISODummyProcessGroupsAndDevices.h"
#include "console/sync/TALISODyvaultSyncTask.h"
#include "console/sync/TALISOExtendedUserInfoTask.h"
#include "console/sync/TALISOGroupsManager.h"
#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPerformanceStatsData.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/manager/ConnectionManager.h"
#include "db/statements/SqlStatementsHandler.h"
#include "events/ingestion/IBatchWriter.h"
#include "events/reporters/AlarmReporter.h"
#include "events/reporters/AuditReporter.h"
#include "eventwriter/SqlBatchWriterFactory.h"
#include "eventwriter/WriterCollections.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "platform/MemoryAllocator.h"
#include "rules/autoexclusion/ILearningPeriodExclusionCreator.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "rules/matchers/ExtendedIncidentRulesMatcherTask.h"
#include "rules/matchers/SqlMatchesStore.h"
#include "tasks/database/DBCheckRequiredDiskSizeTask.h"
#include "tasks/database/DBSizeMeasurmentTask.h"
#include "tasks/database/DbOptimizeTablesTask.h"
#include "tasks/database/DbPurgeProcessTask.h"
#include "tasks/database/DbPurgeTask.h"
#include "tasks/database/DbSettingsDetectionTask.h"
#include "tasks/database/LogDatabaseDebugInfoTask.h"
#include "tasks/database/StatementsStatisticsReportTask.h"
#include "tasks/database/UpdateModuleEventsStatsTask.h"
#include "tasks/groups/ComputerGroupsLookup.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/maintenance/DbNotificationsToConsole.h"
#include "tasks/maintenance/MaintenanceTasks.h"
#include "tasks/maintenance/SimplePeriodicTask.h"
#include "tasks/reputation/RepunetConnectivityTask.h"
#include "tasks/webhooks/WebhooksSyncTask.h"
#include "web/notifications/NotificationHandlerImpl.h"
#include "web/server/HttpTrafficCounters.h"

using events::AuditReporter;

namespace application
{

namespace
{

// The work of the FreedHeapReturn task. It keeps no state between runs, so the periodic wrapper is
// given only its log, name, period and clock, and nothing for this type.
struct ApplicationFreedHeapReturn
{
    void run()
    {
        // The order matters: what the trim lets go is already free when the heap is asked to
        // return its free memory. The other way round, those buffers would have to wait for the
        // next run.
        eventwriter::keptArenaBuffers().trim();
        platform::returnFreedHeap();
    }
};

}  // namespace

// Builds the whole set in one pass. Both parameters matter only with a console connector, as they
// are just handed on to configureConsoleSynchronisation. Some steps depend on earlier ones: the
// optimise task looks up the purge task in the scheduler, so the purge has to be added before it.
void Application::configurePeriodicScheduler(bool talisoLogs, bool groupsFromConsole)
{
    IReporting& log = reporting();
    utils::ConfigurationManager& configuration = configurationManager();
    dbc::SqlStatementsHandler& statements = statementsHandler();
    utils::PeriodicScheduler& scheduler = *m_scheduler;
    const bool cloud = m_configuration.cloud;
    // Decides two things below: whether the connection manager listens to the purge, and whether
    // the optimise tables task exists at all.
    const bool mySql = statements.getDbmsType() == dbc::EDbmsType_MySQL;

    // Read once during the set-up and handed to both usage tasks below. An empty name is only
    // noted in the debug log; the tasks are still added with it. In the cloud those tasks are left
    // out, and the name serves for the log line alone.
    const std::string processName = create().area<da::IDatabaseServerData>()->getSqlProcessName();
    if (processName.empty())
        log.debug("Initialisation: the database server's process name is unknown");
    // Makes a new data access for every value instead of keeping one between measurements. It
    // captures the application itself, so a task holding a copy must not outlive the application.
    auto storeMeasurement = [this](std::uint64_t value, da::EMeasurmentType type) {
        create().area<da::IPerformanceStatsData>()->addStat(value, type);
    };
    // The CPU, memory and network measurements are left out in the cloud; the allocations report
    // after them is added in both cases.
    if (!cloud)
    {
        scheduler.addTask(std::make_unique<telemetry::CPUAndMemoryUsageMeasurmentTask>(
            log, *m_cloud->telemetryClient(), da::supplyDataArea<da::IDatabaseServerData>(*this), processName,
            storeMeasurement, telemetry::CPUAndMemoryUsageMeasurmentTask::ReporterFactory{},
            telemetry::CPUAndMemoryUsageMeasurmentTask::Sleeper{}, utils::defaultTimeSource().now(),
            utils::defaultTimeSource()));
        scheduler.addTask(std::make_unique<telemetry::NetworkLoadMeasurmentTask>(
            log, *m_cloud->telemetryClient(), da::supplyDataArea<da::IDatabaseServerData>(*this), processName,
            storeMeasurement, web::HttpTrafficCounters::receivedBodyBytes, web::HttpTrafficCounters::sentReplyBytes,
            utils::defaultTimeSource().now(), utils::defaultTimeSource()));
    }
    scheduler.addTask(std::make_unique<telemetry::MemoryAllocationsReportTask>(
        log, configuration, utils::defaultTimeSource().now(), utils::defaultTimeSource()));
    // What a crowd of connections or a large cycle freed goes back to the system, not only at the heap's top.
    const utils::Ticks heapReturn =
        configuration.getDurationAtPath("Server.FreedHeapReturnInterval", std::chrono::seconds(30));
    // The interval is also the off switch: without a setting it is 30 seconds and the task is
    // added, while 0 or a negative duration leaves the task out.
    if (heapReturn > utils::Ticks{0})
        scheduler.addTask(std::make_unique<tasks::SimplePeriodicTask<ApplicationFreedHeapReturn>>(
            log, "FreedHeapReturn", heapReturn, utils::defaultTimeSource()));
    // Needs both the cloud and a connector. The incident notifications further down are the
    // counterpart for an installation outside the cloud, so at most one of the two is added.
    if (cloud && m_console->connector())
    {
        // Made once: a task of an earlier scheduler set-up may still hold it.
        if (!m_detectionStatisticsData)
            m_detectionStatisticsData = std::make_unique<statistics::DatabaseDetectionStatisticsFactory>(
                da::supplyDataArea<da::IDetectionStatisticsData>(*this));
        // An empty result means the task is not supported here, and nothing is added. The task
        // gets the statistics factory as a raw pointer, so ownership stays with
        // m_detectionStatisticsData.
        if (std::unique_ptr<statistics::TalisoSyncDetectionStatisticsTask> statisticsTask =
                statistics::TalisoSyncDetectionStatisticsTask::createIfSupported(
                    log, configuration, m_detectionStatisticsData.get(), m_console->connector().get(),
                    utils::defaultTimeSource()))
            scheduler.addTask(std::move(statisticsTask));
    }
    if (m_console->connector() && !cloud)
        scheduler.addTask(std::make_unique<console_sync::OvIncidentNotificationsTask>(
            log, incidentUpdatesTaskName, m_console->connector().get(),
            da::supplyDataAreas<da::IConsoleSyncData, da::IConfigurationData>(*this), configuration,
            utils::defaultTimeSource()));

    // The purge with the tasks that follow it. A task that cannot compute its first run leaves the others of
    // this group out and the rest of the set in.
    if (!tasks::DbPurgeTask::isPurgeOff(configuration))
    {
        // Both purge tasks are built before either is added, so a start error from the second
        // constructor leaves out the purge as well as the process purge.
        try
        {
            // Callbacks and pointers the purge uses to reach the rest of the application.
            // verifyGroups holds its own copy of the groups manager's smart pointer.
            // incidentsInCloud reads the atomic flag each time it is asked, so a switch made after
            // this set-up is still seen; a copied bool would freeze the value of this moment.
            tasks::DbPurgeTask::Collaborators collaborators;
            collaborators.verifyGroups = [groups = m_agents->groupsManager()] { groups->verifyAgainstDatabase(); };
            collaborators.notifications = m_dbNotifications.get();
            // The threshold rules' states of incidents the cloud service keeps are cleaned up as the service's.
            collaborators.incidentsInCloud = [this] { return m_incidentsManagedExternally.load(); };
            auto purge = std::make_unique<tasks::DbPurgeTask>(
                log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(*this), collaborators,
                tasks::DbPurgeTask::readMatchExpiry(configuration), m_configuration.databaseScheduleTime,
                utils::defaultTimeSource());
            // The match expiry was read once for the constructor; through this listener the task
            // hears of later changes to the settings.
            configuration.addListener(purge->getListener());
            // Stays null when the application has no delayed writers; the process purge is built
            // all the same and is simply given no command line writer.
            eventwriter::IDelayedRowsWriter* commandLines =
                m_delayedWriters ? m_delayedWriters->get(eventwriter::SqlDelayedWriters::LastUsedCmdLines) : nullptr;
            auto processes =
                std::make_unique<tasks::DbPurgeProcessTask>(log, da::supplyDataArea<da::IPurgeData>(*this),
                                                            configuration, commandLines, utils::defaultTimeSource());
            // The process purge is registered first and the learning-mode listener directly behind
            // it. Keep that order when adding another listener, because the exclusions are meant
            // to follow the purge of the process records.
            purge->addPurgeListener(processes->getListener());
            // Learning-mode exclusions come right after the process records are purged.
            if (m_learningMode && m_learningMode->isEnabled())
                purge->addPurgeListener(m_learningMode->purgeListener());
            if (mySql)
                purge->addPurgeListener(connectionManager().getPurgeListener());
            // The writers' knowledge of stored module paths would outlive the rows the purge deletes.
            if (m_delayedWriters)
                purge->addPurgeListener(m_delayedWriters->storedModulePaths());
            // So would their knowledge of stored module rows.
            if (m_delayedWriters)
                purge->addPurgeListener(m_delayedWriters->storedModules());
            // And of stored path names.
            if (m_delayedWriters)
                purge->addPurgeListener(m_delayedWriters->storedPathTokens());
            // Moved in only now, since every addPurgeListener call above goes through this
            // pointer, which is null after the move. From here on the purge is reached by name
            // through the scheduler.
            scheduler.addTask(std::move(purge));
            scheduler.addTask(std::move(processes));
        }
        catch (const utils::PeriodicTaskStartError& e)
        {
            // Only a start error ends here, and the set-up goes on with the next task. An
            // exception of another type leaves the method, and the tasks below would not be added.
            log.errorWithException(e, "");
        }
    }
    if (mySql)
    {
        auto optimize = std::make_unique<tasks::DbOptimizeTablesTask>(log, da::supplyDataArea<da::IPurgeData>(*this),
                                                                      configuration, utils::defaultTimeSource());
        // The local pointer to the purge is gone, so the task is looked up by its name, which must
        // match the one it was registered under. When purging is off or its set-up failed, the
        // lookup has nothing to return, the cast gives null, and the optimise task is added
        // without being told of purges.
        if (auto* purge = dynamic_cast<tasks::DbPurgeTask*>(scheduler.findTask("DbPurgeTask")))
            purge->addPurgeListener(optimize->getListener());
        // Comes after the lookup because getListener needs the pointer that this move empties.
        scheduler.addTask(std::move(optimize));
    }

    // The setting is asked during the set-up only, as with the other isEnabled checks below:
    // turning it on later adds no task until the scheduler is configured again.
    if (tasks::DbSettingsDetectionTask::isEnabled(configuration))
        scheduler.addTask(std::make_unique<tasks::DbSettingsDetectionTask>(
            log, m_dbNotifications.get(), da::supplyConnection(*this),
            da::supplyDataArea<da::IDatabaseServerData>(*this), statements, configuration, utils::defaultTimeSource()));
    scheduler.addTask(
        std::make_unique<agents::DownloadModuleCleanerTask>(log, configuration, utils::defaultTimeSource()));
    scheduler.addTask(std::make_unique<tasks::RepunetConnectivityTask>(
        log, m_cloud->cloudUtils(), m_cloud->telemetryClient(), m_notificationHandler.get(),
        [this](std::uint64_t value, std::int32_t type) {
            // The task reports the measurement type as a plain integer, and the cast does not
            // check it, so the number has to be one that EMeasurmentType defines.
            create().area<da::IPerformanceStatsData>()->addStat(value, static_cast<da::EMeasurmentType>(type));
        },
        utils::defaultTimeSource()));
    if (tasks::DBCheckRequiredDiskSizeTask::isEnabled(configuration))
        scheduler.addTask(std::make_unique<tasks::DBCheckRequiredDiskSizeTask>(
            log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(*this), configuration,
            m_dbNotifications.get(), utils::defaultTimeSource()));
    if (tasks::DBSizeMeasurmentTask::isEnabled(configuration))
        scheduler.addTask(std::make_unique<tasks::DBSizeMeasurmentTask>(
            log, da::supplyDataAreas<da::IDatabaseServerData, da::IPerformanceStatsData>(*this), configuration,
            utils::defaultTimeSource()));
    // The helper passes the connector on as a raw pointer without testing it, so the test has to
    // be made here.
    if (m_console->connector())
        configureConsoleSynchronisation(talisoLogs, groupsFromConsole);

    // Called without a condition, because a remote syslog server can receive the audits even when
    // there is no console connector.
    configureAuditExportTask();
    if (webhooks::WebhooksSyncTask::isEnabled(configuration))
        scheduler.addTask(std::make_unique<webhooks::WebhooksSyncTask>(
            log, "WebhooksSyncTask", &configuration, m_agents->groupsManager().get(),
            da::supplyDataAreas<da::IWebhooksData, da::IConfigurationData>(*this), utils::defaultTimeSource()));

    if (tasks::LogDatabaseDebugInfoTask::isEnabled(configuration))
    {
        // The two variants take different inputs: the cloud one gets an interval that is already
        // read and no performance statistics area, the other gets the settings and that area as
        // well.
        if (cloud)
            scheduler.addTask(std::make_unique<tasks::LogDatabaseDebugInfoCloudTask>(
                log, da::supplyDataArea<da::IDatabaseServerData>(*this),
                tasks::LogDatabaseDebugInfoTask::readInterval(configuration), utils::defaultTimeSource()));
        else
            scheduler.addTask(std::make_unique<tasks::LogDatabaseDebugInfoTask>(
                log, da::supplyDataAreas<da::IDatabaseServerData, da::IPerformanceStatsData>(*this), configuration,
                utils::defaultTimeSource()));
    }
    dbc::IStatementsStatisticsManager& statistics = m_objects->statementsStatistics();
    if (cloud)
        scheduler.addTask(std::make_unique<tasks::StatementsStatisticsReportCloudTask>(log, configuration, statistics,
                                                                                       utils::defaultTimeSource()));
    else
        scheduler.addTask(std::make_unique<tasks::StatementsStatisticsReportTask>(
            log, configuration, statistics, da::supplyDataArea<da::IDatabaseServerData>(*this),
            utils::defaultTimeSource()));
    auto moduleStats = std::make_unique<tasks::UpdateModuleEventsStatsTask>(
        log, da::supplyConnection(*this), statements, tasks::UpdateModuleEventsStatsTask::readInterval(configuration),
        utils::defaultTimeSource());
    // The interval given to the constructor is the value at start; the listener brings later
    // changes of the settings to the task.
    configuration.addListener(moduleStats->getListener());
    // A borrowed pointer to a task the scheduler is about to own. It is taken before the move,
    // which empties moduleStats, and is valid only while the scheduler keeps the task.
    m_moduleEventsStats = moduleStats.get();
    scheduler.addTask(std::move(moduleStats));
    scheduler.addTask(tasks::makeDiagnosticTaskPurgeTask(log, da::supplyDataArea<da::IDiagnosticTasksData>(*this),
                                                         configuration, m_rulesDataChangeHandler.get(),
                                                         m_ruleEngine.get(), utils::defaultTimeSource()));
    // In the cloud the helper is not called, so neither its task nor its stores factory is created
    // by this set-up.
    if (!cloud)
        configureExtendedIncidentRulesMatcher();
    scheduler.addTask(tasks::makeIncidentAutoClosingTask(log, da::supplyDataArea<da::IIncidentsData>(*this),
                                                         configuration, utils::defaultTimeSource()));

    // A null provider means there is no throttling whose statement durations need updating, so no
    // task is added.
    if (dbc::DbThrottlingProvider* throttling = connectionManager().getThrottlingProvider())
        scheduler.addTask(throttling->getUpdateStatementsDurationTask());
}

// Gives the matcher task its two ways out: a factory for the stores of its matches and a factory
// for the writers of the events it reports. The first is kept in m_matchesStores because the task
// is handed the object without its ownership.
void Application::configureExtendedIncidentRulesMatcher()
{
    // Each store on the connection of a new data access, with the factory's attempts.
    m_matchesStores = std::make_unique<vqr::SqlMatchesStoreFactory>([this] { return create().core().getConnection(); },
                                                                    statementsHandler());
    // The upload road is built after the scheduler's tasks: its writers are looked up when a match is
    // reported, and a computer the groups no longer know is written under the root.
    // The task may run while the initialisation still builds the upload road: it reads the writers through an
    // atomic pointer, set once they exist.
    vqr::EventsWriterFactory writers = [this](std::int32_t computerId) -> std::unique_ptr<events::IEventsConsumer> {
        // Loaded once into a local, so the null test and the call further down use the same
        // factory even if the member is set in between. A null result tells the caller there is no
        // consumer yet.
        eventwriter::SqlBatchWriterFactory* factory = m_matcherWriters.load();
        if (!factory)
            return nullptr;
        // The groups are asked when a match is reported, not during the set-up, so a computer
        // added or moved since then is found where it is now.
        const auto& groupsManager = m_agents->groupsManager();
        groups::INodePtr node = groupsManager->findById(computerId);
        if (!node)
            node = groupsManager->getRoot();
        // The alarm reporter is dereferenced here, so it must exist before m_matcherWriters is
        // set; until then the early return keeps this line from being reached.
        return factory->createMatcherWriter(node, *m_alarmReporter);
    };
    const utils::Ticks period = configurationManager().getDurationAtPath(
        "Server.ExtendedIncidentRulesMatcherTaskPeriod", std::chrono::minutes(5));
    // The first four arguments are the same kind as those of the FreedHeapReturn task. The rest,
    // from the second reporting() on, are the matcher's own: its log, stores, writers and clock.
    m_scheduler->addTask(std::make_unique<tasks::SimplePeriodicTask<vqr::ExtendedIncidentRulesMatcherTask>>(
        reporting(), vqr::ExtendedIncidentRulesMatcherTask::taskName, period, utils::defaultTimeSource(), reporting(),
        *m_matchesStores, std::move(writers), utils::defaultTimeSource()));
}

// Collects the destinations first and then adds one task for all of them. Each destination carries
// its own name for the last exported id, so the console and the syslog server do not share a
// position and one can be added without disturbing the other.
void Application::configureAuditExportTask()
{
    std::vector<audit_log::AuditExportDestination> destinations;
    if (std::shared_ptr<console::IKorvanOrvelConnector> connector = m_console->connector())
    {
        // A local copy lets the sink's callback share ownership of the reporter, as the other
        // callback does with the connector, instead of reaching both through the application.
        std::shared_ptr<AuditReporter> reporter = m_auditReporter;
        destinations.push_back(
            {"KorvanOrvel", "lastAuditExportId", -1,
             makeConsoleExportSink<audit_log::AuditInfo>(
                 [connector](const std::vector<audit_log::AuditInfo>& audits) {
                     // Waits for the publishing to finish and lets its failure surface here as an
                     // exception. Without the wait the callback would return before it is known
                     // whether the audits arrived.
                     connector->publishAudits(audits).get();
                 },
                 [reporter](const std::vector<audit_log::AuditInfo>& audits) { reporter->reportAll(audits); })});
    }
    // An empty pointer means no remote syslog is set up, and the destination is left out. Here the
    // outcome is returned by write, whereas the console callback returns nothing and reports
    // failure by throwing.
    if (std::shared_ptr<remote_syslog::IRemoteSyslogWriter> writer =
            remote_syslog::setUpRemoteSyslogWriter(reporting(), configurationManager()))
        destinations.push_back(
            {"RemoteSyslogServer", "lastAuditExportIdRemoteSyslog", -1,
             makeSyslogExportSink<audit_log::AuditInfo>(
                 [writer](const std::vector<audit_log::AuditInfo>& audits) { return writer->write(audits); })});
    // With neither a connector nor a syslog writer there is nothing to export to, so no task is
    // added; either one alone is enough for it.
    if (destinations.empty())
        return;
    m_scheduler->addTask(std::make_unique<audit_log::AuditExportTask>(
        reporting(), configurationManager(), da::supplyDataAreas<da::IConfigurationData, da::IActionHistoryData>(*this),
        std::move(destinations), utils::defaultTimeSource()));
}

void Application::configureConsoleSynchronisation(bool talisoLogs, bool groupsFromConsole)
{
    IReporting& log = reporting();
    utils::ConfigurationManager& configuration = configurationManager();
    utils::PeriodicScheduler& scheduler = *m_scheduler;
    // Borrowed by the tasks below, so m_console has to hold the connector for as long as the
    // scheduler can run them.
    console::IKorvanOrvelConnector* connector = m_console->connector().get();
    const bool cloud = m_configuration.cloud;
    // This setting governs both directory tasks: with AdInfoUpdate false, AdSynchEnabled is not
    // even read. With AdInfoUpdate true and AdSynchEnabled false, only the user information task
    // is added. Both count as true when they are not set.
    if (!cloud && configuration.getBoolAtPath("Server.AdInfoUpdate", true))
    {
        scheduler.addTask(std::make_unique<console_sync::TALISOExtendedUserInfoTask>(
            log, "TALISOExtendedUserInfoTask", configuration, connector,
            da::supplyDataArea<da::IConsoleSyncData>(*this), utils::defaultTimeSource()));
        if (configuration.getBoolAtPath("Server.AdSynchEnabled", true))
        {
            // Guards this one task: if it cannot compute its first run, the error is logged and
            // the synchronisation tasks after it are still added.
            try
            {
                scheduler.addTask(std::make_unique<console_sync::TALISOAdSynchronizationTask>(
                    log, "TALISOAdSynchronizationTask", configuration, connector, utils::defaultTimeSource()));
            }
            catch (const utils::PeriodicTaskStartError& e)
            {
                log.errorWithException(e, "");
            }
        }
    }
    // The name given to this task differs from its class, so a search by name has to use
    // TALISOSubmittedFileInfoTask.
    scheduler.addTask(std::make_unique<console_sync::TALISODyvaultSyncTask>(
        log, "TALISOSubmittedFileInfoTask", configuration, connector, da::supplyDataArea<da::IConsoleSyncData>(*this),
        utils::defaultTimeSource()));
    scheduler.addTask(std::make_unique<console_sync::TALISODetectionEventsSyncTask>(
        log, talisoLogs, configuration, connector,
        da::supplyDataAreas<da::IConsoleSyncData, da::IConfigurationData>(*this), utils::defaultTimeSource()));

    // The dummy takes the place of the groups manager when groups do not come from the console, so
    // the metadata task is given a processor object in both cases.
    console_sync::ITALISOProcessGroupsAndDevicesPtr processor =
        groupsFromConsole
            ? console_sync::makeTALISOGroupsManager(log, m_agents->groupsManager().get(), m_cloud->telemetryClient())
            : std::make_unique<console_sync::TALISODummyProcessGroupsAndDevices>();
    // Each callback is set only if the service behind it exists; otherwise it keeps its default
    // value.
    console_sync::MendrixMachinesMetadataSyncTask::AgentNotifications notifications;
    if (m_agents->computerInfoHandler())
        notifications.refreshComputerInfo =
            [handler = m_agents->computerInfoHandler()](const std::vector<std::int32_t>& ids) {
                // Copies the ids into the vector of int the handler is called with, without
                // relying on std::int32_t and int being the same type.
                handler->triggerUpdate(std::vector<int>(ids.begin(), ids.end()));
            };
    // The callback keeps a raw pointer, so the remediations manager must outlive the metadata task
    // that receives it.
    if (remediations::RemediationsManager* remediations = m_agents->remediations())
        notifications.dispatchBlockHash = [remediations] { remediations->dispatchBlockHash(nullptr); };
    // Takes over the processor and the callbacks, both of which are empty or unspecified after the
    // moves and must not be used below.
    scheduler.addTask(std::make_unique<console_sync::MendrixMachinesMetadataSyncTask>(
        log, configuration, "MendrixMachinesMetadataSyncTask", m_agents->groupsCache(), connector,
        da::supplyDataAreas<da::IConsoleSyncData, da::IConfigurationData, da::IObjectTagsData>(*this),
        std::move(processor), std::move(notifications), m_rulesDataChangeHandler.get(), utils::defaultTimeSource()));
}

}  // namespace application
