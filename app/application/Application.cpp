#include "app/application/Application.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "app/application/IInitialisationObserver.h"
#include "app/application/ServerLayout.h"
#include "app/essentials/EssentialServerObjects.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/threads/StopEvent.h"
#include "common/threads/ThreadWorker.h"
#include "db/SQLException.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/manager/ConnectionManager.h"
#include "db/statements/SqlStatementsHandler.h"

namespace application
{

namespace
{
// The most attempts of the database check of the preparation step.
constexpr int kDefaultAttempts = 10;
}  // namespace

Application::Application(std::shared_ptr<EssentialServerObjects> objects, ApplicationSeams seams)
    : m_objects(std::move(objects)), m_seams(seams), m_scheduler(std::make_unique<PeriodicScheduler>(&reporting()))
{
}

Application::~Application()
{
    // Callbacks still registered (a start that was never followed by a stop) run now, before the pool and the
    // scheduler go.
    runStopCallbacks();
    m_scheduler.reset();
    m_serverPool.reset();
}

IReporting& Application::reporting() const
{
    return *m_objects->reporting();
}

ConfigurationManager& Application::configurationManager() const
{
    return m_objects->configuration();
}

SqlStatementsHandler& Application::statementsHandler() const
{
    return m_objects->statementsHandler();
}

dbc::ConnectionManager& Application::connectionManager() const
{
    return m_objects->connectionManager();
}

void Application::step(std::string_view name)
{
    reporting().debug("Initialisation: {}", name);
    if (m_seams.observer)
        m_seams.observer->onStep(name);
}

void Application::notBuiltYet(std::string_view name)
{
    reporting().debug("Initialisation: {} is not part of this server yet; skipped", name);
}

void Application::checkDatabase()
{
    // The preparation proper (partitions, storage days, built-in content) comes with its own component; the
    // connection it starts with is what tells an unreachable database from a working one. Ten attempts wait
    // about a quarter of an hour for a database that is down before the stand-by server goes up; an
    // administrator (or a test) may want that sooner.
    const auto attempts = static_cast<std::uint32_t>(
        std::max(1, configurationManager().getIntAtPath("Server.StartupDatabaseAttempts", kDefaultAttempts)));
    connectionManager().getConnection(attempts);
}

void Application::configurePeriodicScheduler(bool /*talisoLogs*/, bool /*groupsFromConsole*/)
{
    notBuiltYet("the measurement, purge, console synchronisation and maintenance tasks");
    if (dbc::DbThrottlingProvider* throttling = connectionManager().getThrottlingProvider())
        m_scheduler->addTask(throttling->getUpdateStatementsDurationTask());
}

Application_Status Application::initialize(const service::ApplicationFlags& flags)
{
    IReporting& log = reporting();
    try {
        step("crash-dump uploader");
        notBuiltYet("crash-dump uploader");

        step("configuration");
        m_configuration = Configuration::load(configurationManager());

        step("updater");
        const bool updaterEnabled = configurationManager().getBoolAtPath("Updater.Enabled", true);
        log.debug("Initialisation: updater {}", updaterEnabled ? "enabled" : "disabled");

        step("rules evaluation data change handler");
        notBuiltYet("rules evaluation data change handler");
        step("module framework host");
        notBuiltYet("module framework host");
        step("delayed SQL writers");
        notBuiltYet("delayed SQL writers");
        step("groups cache");
        notBuiltYet("groups cache");

        step("database preparation");
        checkDatabase();

        step("events statistic");
        notBuiltYet("events statistic");
        for (std::string_view component :
             {"notification handler", "translation updater", "incident management client", "token provider",
              "modules autoupdate", "groups manager", "cloud data export", "targets handler",
              "rule management handler", "lookup cache", "reputation cloud client", "alarm and audit reporters",
              "module information storage", "telemetry", "console connection", "authentication provider"}) {
            step(component);
            notBuiltYet(component);
        }

        step("server pool");
        m_serverPool = std::make_unique<ServerPool>("Server Pool", m_configuration.serverPoolQueueSizeLimit,
                                                    ServerPool::defaultConcurrentTasksLimitPerTagCbk(), 0);

        for (std::string_view component : {"global agent policy", "flood prevention", "learning mode", "rule engine"}) {
            step(component);
            notBuiltYet(component);
        }

        step("servers");
        const ServerLayout layout = planServers(configurationManager(), m_configuration);
        log.debug("Initialisation: servers {}{}{}", layout.redirection ? "RedirectionServer, " : "",
                  layout.webConsoleName, layout.dataServerIsWebConsole ? " (also for agents)" : ", DataServer");
        notBuiltYet("servers");

        for (std::string_view component :
             {"asynchronous requests handler", "remediation handlers", "blocked entities handler",
              "database identifier reset"}) {
            step(component);
            notBuiltYet(component);
        }

        step("periodic scheduler");
        if (flags.scheduler) {
            configurePeriodicScheduler(flags.talisoLogs, flags.talisoGroups && !flags.mockGroups);
            if (flags.showScheduledTasks)
                m_scheduler->describeTasks();
        }

        for (std::string_view component :
             {"download module manager", "background tasks manager", "live terminals and remote connector",
              "client name substitution and routes", "incident graph edges", "route dump",
              "agents remote configuration"}) {
            step(component);
            notBuiltYet(component);
        }

        step("configuration synchronisation");
        configurationManager().setupSyncTask(m_scheduler.get());

        m_initialized = true;
        return Ok;
    }
    catch (const std::system_error& e) {
        log.errorWithException(e, "Cannot start VqServer");
        return Failure;
    }
    catch (const dbc::SQLException& e) {
        log.errorWithException(e, "Cannot start VqServer");
        return e.isConnectionLost(false) ? DatabaseUnreachable : DatabaseFailure;
    }
    catch (const JsonParserError& e) {
        log.error("Cannot start VqServer. {}", e.describe("SqlStatementsHandler", ""));
        return Failure;
    }
    catch (const std::exception& e) {
        log.errorWithException(e, "Cannot start VqServer");
        return Failure;
    }
}

bool Application::start(std::function<void()> onStarted)
{
    if (!m_initialized)
        return false;
    bool expected = true;
    if (!m_stopped.compare_exchange_strong(expected, false))
        return false;
    try {
        m_serverPool->start(&makeThreadWorker, static_cast<std::size_t>(m_configuration.serverPoolThreadCount));
        notBuiltYet("listeners and request handlers");
        if (onStarted)
            onStarted();
        return true;
    }
    catch (const std::exception& e) {
        reporting().errorWithException(e, "VqServer start failed");
        return false;
    }
}

template <typename Action>
void Application::guarded(std::string_view what, Action&& action) noexcept
{
    // One failing step must not leave the pools and listeners of the later steps running.
    try {
        action();
    }
    catch (const std::exception& e) {
        reporting().error("VqServer stop failed. {}: {}", what, e.what());
    }
    catch (...) {
        reporting().error("VqServer stop failed. {}: unknown error", what);
    }
}

void Application::runStopCallbacks()
{
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_stopCallbacksMutex);
        callbacks.swap(m_stopCallbacks);
    }
    for (auto& callback : callbacks)
        guarded("stop callback", callback);
}

void Application::stop(service::StopKind kind)
{
    if (!m_initialized)
        return;
    bool expected = false;
    if (!m_stopped.compare_exchange_strong(expected, true))
        return;

    // A pause leaves the stop event clear: the waits after the continue must not end at once.
    if (kind == service::StopKind::Final)
        guarded("stop event", [this] { (m_seams.stopEvent ? *m_seams.stopEvent : getStopEvent()).set(); });
    runStopCallbacks();
    guarded("server pool", [this] { m_serverPool->stop(); });
}

void Application::releaseModules()
{
    notBuiltYet("module framework host");
}

void Application::onStop(std::function<void()> callback)
{
    std::lock_guard lock(m_stopCallbacksMutex);
    if (m_stopCallbacks.size() == m_stopCallbacks.max_size())
        throw std::length_error("list too long");
    m_stopCallbacks.push_back(std::move(callback));
}

CreatedApplication createApplication(std::shared_ptr<EssentialServerObjects> objects,
                                     const service::ApplicationFlags& flags, ApplicationSeams seams)
{
    CreatedApplication created;
    created.application = std::make_unique<Application>(std::move(objects), seams);
    created.status = created.application->initialize(flags);
    return created;
}

}  // namespace application
