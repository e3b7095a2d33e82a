#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application/ApplicationStatus.h"
#include "app/application/Configuration.h"
#include "app/service/IApplication.h"
#include "app/service/IServerAssembly.h"
#include "cloud/connect/IService.h"
#include "common/threadpool/SimpleTasksQueue.h"
#include "common/threadpool/TaggedThreadPoolTask.h"
#include "common/threadpool/ThreadPool.h"
#include "common/threads/StopEvent.h"
#include "db/access/DataAreas.h"
#include "db/access/IDataAccessFactory.h"

namespace utils
{
class ConfigurationManager;
}

namespace application
{
class EssentialServerObjects;
}  // namespace application

class IReporting;
namespace web
{
class VirtualUsersManager;
}  // namespace web
namespace utils
{
class PeriodicScheduler;
}
namespace tasks
{
class UpdateModuleEventsStatsTask;
}  // namespace tasks
namespace tasks
{
class DbNotificationsToConsole;
class UsersTasksManager;
}  // namespace tasks
namespace korvan_modules_framework
{
class IKorvanModulesFramework;
}
namespace eventwriter
{
class SqlDelayedWriters;
}  // namespace eventwriter
namespace statistics
{
class IDetectionStatisticsDataAccessFactory;
}  // namespace statistics
namespace web
{
class NotificationHandlerImpl;
}  // namespace web
namespace dbc
{
class SqlStatementsHandler;
}  // namespace dbc
namespace utils
{
class StopEvent;
}
namespace console
{
class IKorvanOrvelConnector;
struct GlobalPolicyConnection;
}  // namespace console
namespace rules
{
class TranslationUpdater;
}
namespace kelvo_incidents
{
class IIncidentManagementApi;
}  // namespace kelvo_incidents

namespace vqr
{
class SqlMatchesStoreFactory;
}
namespace events
{
class AlarmReporter;
class AuditReporter;
class EventsStatisticMultithreaded;
class IBatchWriterFactory;
}  // namespace events

namespace rules
{
class ILearningPeriodExclusionCreator;
class ITargetsForRulesAndExclusionsHandler;
class RuleEngineLazyLoaderWrapper;
}  // namespace rules
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
class RulesEvaluationDataChangeHandler;
}  // namespace control_channel

namespace dbc
{
class ConnectionManager;
}

namespace impl
{
class AsioServerBase;
}

namespace telemetry
{
class ITelemetryClient;
}
namespace web
{
class AsyncRequestsHandler;
class IUsersTasksControl;
class TokenProvider;
}  // namespace web
namespace events
{
class IStoredEventsSource;
}  // namespace events
namespace shell_commander
{
class ShellCommanderHandler;
}

namespace statistics
{
class ServerPerformanceStore;
}

namespace rules
{
class FloodPreventionHandler;
}

namespace eventwriter
{
class SqlBatchWriterFactory;
}  // namespace eventwriter
namespace application
{

class AgentsAssembly;
class CloudAssembly;
class CloudReceiversAssembly;
class ConsoleAssembly;
class IngestionAssembly;
class IConsoleConnectorFactory;
class IInitialisationObserver;
class ListenersAssembly;
class ConsoleLoginAssembly;
class FrontendConsoleAssembly;
class GridAssembly;
class ServerSettingsAssembly;

// The shared pool for event-upload processing per computer, the asynchronous reloads and the retried jobs.
using ServerPool = utils::ThreadPool<int, utils::TaggedThreadPoolTask<int>, utils::SimpleTasksQueue>;

// What the application takes from outside besides the essential objects; empty means the process's own.
struct ApplicationSeams
{
    IInitialisationObserver* observer = nullptr;
    // The event a final stop sets; the process-wide one when null.
    utils::StopEvent* stopEvent = nullptr;
    // The installation of the built-in rules, exclusions, tags and translations of the EDR data module (force,
    // ban of the report-incident action); the installation from the module framework's data module when empty.
    std::function<void(bool force, bool banReportIncidentAction)> installRuleContent;
    // Registers the module update task with the callback it runs after each update; the framework's update task
    // on the scheduler when empty.
    std::function<void(std::function<void()> afterUpdate)> registerModuleUpdateTask;
    // Makes the management console connectors; the process's own (the console's server library on the
    // premises) when null.
    IConsoleConnectorFactory* consoleConnectors = nullptr;
    // The configuration engine's agents' policy document for the connection part; nothing when the engine
    // refuses an item or has no document. No engine in this server yet when empty.
    std::function<std::optional<std::string>(const console::GlobalPolicyConnection&)> buildGlobalPolicy;
};

// The composition root of the server: creates every component in one fixed order, owns the Server Pool and
// the periodic scheduler, starts and stops the process's threads and listeners.
class Application : public service::IApplication, public da::IDataAccessFactory
{
public:
    Application(std::shared_ptr<EssentialServerObjects> objects, ApplicationSeams seams = {});
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates the components; the first exception ends it with the status its kind maps to. Runs once.
    Application_Status initialize(const service::ApplicationFlags& flags);

    bool start(std::function<void()> onStarted) override;
    void stop(service::StopKind kind) override;
    void releaseModules() override;

    // A new data-access object over the calling thread's connection; attempts is the most tries of each of
    // its database calls. Safe from any thread once initialised, and from periodic runs before start.
    da::DataAreas create(int attempts) override;
    using da::IDataAccessFactory::create;

    // Installs the built-in rule content now when the database asks for it ("forceDynamicRulesSynchronousUpdate")
    // or the updater is off, and with the updater on registers the module update task. Database errors of
    // reading the request pass to the caller; the installation itself only logs.
    void handleModulesAutoupdate(const da::DataAreas& data, bool banReportIncidentAction, bool updaterEnabled);

    // Pushes the agents' global policy to the console: true when there is nothing to push or it was pushed.
    bool configureGlobalAgentPolicy();
    // Null without a console connection.
    console::IKorvanOrvelConnector* consoleConnector() const noexcept;
    // The HTTP servers once initialised: the redirection server is null when the console is served without TLS,
    // and the data server is the web console server when both listen on one port.
    impl::AsioServerBase* redirectionServer() const noexcept;
    impl::AsioServerBase* webConsoleServer() const noexcept;
    impl::AsioServerBase* dataServer() const noexcept;
    shell_commander::ShellCommanderHandler* shellCommander() const noexcept;
    // Null before initialisation.
    telemetry::ITelemetryClient* telemetryClient() const noexcept;
    // The rule engine shared by the upload road and the rule handlers, loaded on first use; null before
    // the upload road is built or without telemetry and module information.
    rules::RuleEngineLazyLoaderWrapper* ruleEngine() const noexcept { return m_ruleEngine.get(); }
    rules::ITargetsForRulesAndExclusionsHandler* ruleTargets() const noexcept { return m_ruleTargets.get(); }
    // Tells the agents that rules, exclusions, safe flags or module tags changed; null before initialisation.
    control_channel::IRulesEvaluationDataChangeHandler* rulesDataChanges() const noexcept;

    // Runs `callback` once at the next stop (or at destruction), after the callbacks registered before it.
    void onStop(std::function<void()> callback);

    bool isInitialized() const noexcept { return m_initialized.load(); }
    bool isRunning() const noexcept { return !m_stopped.load(); }

    IReporting& reporting() const;
    utils::ConfigurationManager& configurationManager() const;
    dbc::SqlStatementsHandler& statementsHandler() const;
    dbc::ConnectionManager& connectionManager() const;
    const Configuration& configuration() const noexcept { return m_configuration; }
    // Null before initialisation has created it.
    ServerPool* serverPool() const noexcept { return m_serverPool.get(); }
    // The pool of the long console requests; null before initialisation or with AsynchronousRequests.Enabled
    // off, when those requests run on the listener's threads.
    web::AsyncRequestsHandler* asyncRequests() const noexcept { return m_asyncRequests.get(); }
    utils::PeriodicScheduler& scheduler() const noexcept { return *m_scheduler; }

private:
    // What the first phase of the initialisation hands to the later ones.
    struct Startup
    {
        da::DataAreas data;
        bool updaterEnabled = true;
    };

    // The phases of initialize, in its order. The first answers a status other than Ok when the database
    // cannot be prepared or read; every phase throws what ends the initialisation.
    // Settings, the module framework, the delayed writers, the groups cache and the database.
    Application_Status createFoundations(const service::ApplicationFlags& flags, Startup& startup);
    // Notifications, translations, rule content, groups, the cloud services, the console and the Server Pool.
    void createServices(const service::ApplicationFlags& flags, const da::DataAreas& data, bool updaterEnabled);
    // Flood prevention, rule targets, learning mode and the shared rule engine.
    void createRuleEvaluation();
    // The HTTP servers with their plain routes, the agents' handlers, the periodic tasks and background tasks.
    void createListeners(const service::ApplicationFlags& flags, const da::DataAreas& data);
    // The web console's login, grid, handlers, settings and link routes.
    void createConsoleRoutes(const service::ApplicationFlags& flags);
    // The console handlers' assembly over everything built before it.
    std::unique_ptr<FrontendConsoleAssembly> createFrontendConsole();
    // The connect API over the public API handler of the routes just made.
    void createConnectApi(IReporting& log);
    // The agents' upload road and the agents' routes.
    void createUploadRoad();
    // The last routes, the incident edges, the agents' remote configuration and configuration synchronisation.
    void finishInitialisation(const service::ApplicationFlags& flags);
    void step(std::string_view name);
    // Checks the database settings, seeds what the database does not hold yet and repairs the partitions;
    // false when the repair fails.
    bool prepareDatabase(const da::DataAreas& data, bool fixPartitions);
    // The server-wide event counters from the database; null (logged) when they cannot be read.
    std::unique_ptr<events::EventsStatisticMultithreaded> createEventsStatistic();
    utils::StopEvent& stopEvent() const;
    // Waits the ticks; true (at once) when the process stops or the application is being destroyed.
    bool waitUnlessStopping(std::int64_t ticks);
    // Starts the server and registers its stop; false when it cannot listen.
    bool startServer(impl::AsioServerBase& server);
    // The module framework host over the modules folder, registered as the process's; loads the modules.
    void createModulesFramework(bool updaterEnabled);
    // One run of the built-in rule content installation; never throws.
    void runRuleContentJob(bool force, bool banReportIncidentAction, bool skipDynamicRules, bool dataMigrated);
    void configurePeriodicScheduler(bool talisoLogs, bool groupsFromConsole);
    // Lets the users' task manager run the resolve-exclusions tasks, when the services they evaluate rules
    // with exist.
    void registerResolveExclusionsTasks(IReporting& log);
    // Lets the users' task manager run the rule matching tasks, when the services they evaluate rules and
    // store alarms with exist.
    void registerRuleMatchingTasks(IReporting& log);
    // Stores the console user names of section ClientNameSubstitution and reads the lists' virtual user anew.
    void substituteClientNames(IReporting& log);
    // The configuration values, health, constants script and settings page routes on the web console.
    void createServerSettings(IReporting& log);
    // The search tasks, with what advanced searches evaluate their rules with when the assembly has it.
    void registerSearchTasks(IReporting& log);
    // The console's synchronisation tasks of users, submitted files, detections, groups and machines.
    void configureConsoleSynchronisation(bool talisoLogs, bool groupsFromConsole);
    // The audit records go to the console (with a connector) and to a remote syslog server (when configured).
    void configureAuditExportTask();
    // The periodic completion of sequence and threshold rules over their stored matches.
    void configureExtendedIncidentRulesMatcher();
    void runStopCallbacks();
    template <typename Action>
    void guarded(std::string_view what, Action&& action) noexcept;

    std::shared_ptr<EssentialServerObjects> m_objects;
    ApplicationSeams m_seams;
    // Set when the application is being destroyed: waits of periodic runs end, so that the scheduler's wait for
    // them does not last as long as their retries.
    utils::StopEvent m_tearDown;
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_stopped{true};
    Configuration m_configuration;
    std::unique_ptr<ConsoleAssembly> m_console;
    std::unique_ptr<statistics::ServerPerformanceStore> m_performanceStore;
    std::unique_ptr<events::EventsStatisticMultithreaded> m_eventsStatistic;
    std::unique_ptr<ServerPool> m_serverPool;
    // The long console requests' own pool. The routes hold it by a plain pointer and its running calls use
    // the console's handlers: it stops after the listeners and before the handlers go, and outlives the
    // listeners.
    std::shared_ptr<web::AsyncRequestsHandler> m_asyncRequests;
    std::unique_ptr<ListenersAssembly> m_listeners;
    // The system users the lists show as one; read at each initialisation, before the lists that use it.
    std::unique_ptr<web::VirtualUsersManager> m_virtualUsers;
    // Made anew at each initialisation, before the one-time export that needs the service account's tokens;
    // the login assembly of the same initialisation shares it, so one of an earlier initialisation lives as
    // long as that initialisation's login assembly.
    std::shared_ptr<web::TokenProvider> m_tokens;
    // The routes of the web console hold it: it goes after the listeners have stopped.
    std::unique_ptr<ConsoleLoginAssembly> m_consoleLogin;
    // Borrows the login assembly's providers: it goes first.
    std::unique_ptr<GridAssembly> m_grid;
    // The users' background tasks run over this application's data access; the web console's task routes
    // hold the control, so both outlive the console assembly and the manager is stopped before the
    // connections go.
    // The stored events that the resolve-exclusions tasks read: it outlives the manager that runs them.
    std::unique_ptr<events::IStoredEventsSource> m_tasksStoredEvents;
    std::unique_ptr<tasks::UsersTasksManager> m_usersTasks;
    std::unique_ptr<web::IUsersTasksControl> m_usersTasksControl;
    // Over the login assembly's providers and the grid's registry of running lists: it goes first.
    std::unique_ptr<FrontendConsoleAssembly> m_frontendConsole;
    // The connect API's server answers through the console's public API handler and the login's request gate:
    // it goes before both. Started last and stopped right after the listeners.
    std::unique_ptr<vq::server::connect_integration::IService> m_connect;
    // Borrows the login assembly's providers; its purge thread runs the scheduler's purge task, so it goes
    // right after the listeners.
    std::unique_ptr<ServerSettingsAssembly> m_serverSettings;
    std::unique_ptr<AgentsAssembly> m_agents;
    // Its tasks run on the Server Pool and its storage tasks on the scheduler: it goes after the pool stops
    // and before the scheduler.
    std::unique_ptr<IngestionAssembly> m_ingestion;
    // The upload road's writers for the rule matchers' task, which may run before the road exists.
    std::atomic<eventwriter::SqlBatchWriterFactory*> m_matcherWriters{nullptr};
    std::shared_ptr<korvan_modules_framework::IKorvanModulesFramework> m_modulesFramework;
    std::unique_ptr<web::NotificationHandlerImpl> m_notificationHandler;
    std::unique_ptr<tasks::DbNotificationsToConsole> m_dbNotifications;
    std::unique_ptr<rules::TranslationUpdater> m_translationUpdater;
    // The server's one client of the cloud incident service, for the console's handlers and the rule engine's
    // reports alike; they hold it as long as they run.
    std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> m_incidentApi;
    // Whether that service keeps the incidents, fixed once the client is made: the data-access objects that
    // create() makes on any thread from then on leave the incidents' history to it.
    std::atomic<bool> m_incidentsManagedExternally{false};
    std::unique_ptr<CloudAssembly> m_cloud;
    // Built over the cloud assembly's services and the groups manager, which outlive it; the upload road
    // goes first.
    // The targets of rule families and exclusions; read by the evaluators the upload road holds.
    std::unique_ptr<rules::ITargetsForRulesAndExclusionsHandler> m_ruleTargets;
    std::unique_ptr<rules::RuleEngineLazyLoaderWrapper> m_ruleEngine;
    std::shared_ptr<events::AlarmReporter> m_alarmReporter;
    std::shared_ptr<events::AuditReporter> m_auditReporter;
    std::shared_ptr<control_channel::RulesEvaluationDataChangeHandler> m_rulesDataChangeHandler;
    std::unique_ptr<rules::FloodPreventionHandler> m_floodPrevention;
    // Made anew at each initialisation over the flood prevention above; the purge task holds its listener
    // weakly.
    std::shared_ptr<rules::ILearningPeriodExclusionCreator> m_learningMode;
    // Their periodic tasks run on the scheduler, which the destructor ends first.
    std::shared_ptr<eventwriter::SqlDelayedWriters> m_delayedWriters;
    std::unique_ptr<vqr::SqlMatchesStoreFactory> m_matchesStores;
    // The detection statistics export's reads; its task runs on the scheduler.
    std::unique_ptr<statistics::IDetectionStatisticsDataAccessFactory> m_detectionStatisticsData;
    std::unique_ptr<utils::PeriodicScheduler> m_scheduler;
    // Owned by the scheduler; the console's dashboards run it on request while the listeners serve.
    tasks::UpdateModuleEventsStatsTask* m_moduleEventsStats = nullptr;
    std::mutex m_stopCallbacksMutex;
    std::vector<std::function<void()>> m_stopCallbacks;
    // Last, so that its receivers' workers stop before anything they use goes.
    std::unique_ptr<CloudReceiversAssembly> m_cloudReceivers;
};

// Builds an application over the bundle and initialises it with the flags; the application exists whatever
// the status, so that the caller decides when the half-built one goes.
struct CreatedApplication
{
    Application_Status status = Failure;
    std::unique_ptr<Application> application;
};
CreatedApplication createApplication(std::shared_ptr<EssentialServerObjects> objects,
                                     const service::ApplicationFlags& flags, ApplicationSeams seams = {});

}  // namespace application
