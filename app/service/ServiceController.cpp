#include "app/service/ServiceController.h"

#include <array>
#include <chrono>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/system/VersionText.h"
#include "common/threads/StopEvent.h"
#include "common/utils/ExponentialBackoff.h"

namespace service
{

namespace
{

constexpr std::array<std::string_view, 17> ControlNames = {"",
                                                           "stop",
                                                           "pause",
                                                           "continue",
                                                           "interrogate",
                                                           "shutdown",
                                                           "paramchange",
                                                           "netbindadd",
                                                           "netbindremove",
                                                           "netbindenable",
                                                           "netbinddisable",
                                                           "deviceevent",
                                                           "hardwareprofilechange",
                                                           "powerevent",
                                                           "sessionchange",
                                                           "preshutdown",
                                                           "timechange"};

constexpr std::uint32_t StopWaitHintMs = 1000;
constexpr std::int64_t TicksPerMillisecond = 10'000;
constexpr std::int64_t MaximumStandbyDelay = 100'000'000;  // 10 s

// Reports the target state when its scope is left by an exception.
class ServiceStatusGuard
{
public:
    ServiceStatusGuard(ServiceController& controller, std::uint32_t target) : m_controller(controller), m_target(target)
    {
    }
    ~ServiceStatusGuard()
    {
        if (m_armed && std::uncaught_exceptions() > 0)
            m_controller.reportServiceStatus(m_target, 0, 0);
    }
    void disarm() { m_armed = false; }

private:
    ServiceController& m_controller;
    std::uint32_t m_target;
    bool m_armed = true;
};

}  // namespace

std::string_view controlCodeName(std::uint32_t code) noexcept
{
    return code < ControlNames.size() ? ControlNames[code] : std::string_view();
}

ServiceController::ServiceController(IServerAssembly& assembly, ApplicationHolder& holder, ServiceErrorReporter& errors)
    : m_assembly(assembly),
      m_holder(holder),
      m_errors(errors),
      // Until the essential objects give the service its sink, what it would log goes nowhere; the
      // shared instance is not owned.
      m_reporting(std::shared_ptr<IReporting>(), &DummyIReporting::instance())
{
}

IReporting& ServiceController::reporting() const
{
    return *m_reporting;
}

platform::ServiceStatus ServiceController::status() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

bool ServiceController::stopRequested() const
{
    std::lock_guard lock(m_stopMutex);
    return m_stopRequested;
}

void ServiceController::requestStop()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopRequested = true;
    }
    m_stopCondition.notify_all();
}

bool ServiceController::waitForStop(std::int64_t ticks)
{
    std::unique_lock lock(m_stopMutex);
    if (ticks > 0)
        m_stopCondition.wait_for(lock, std::chrono::microseconds(ticks / 10), [this] { return m_stopRequested; });
    return m_stopRequested;
}

bool ServiceController::reportServiceStatus(std::uint32_t state, std::uint32_t win32ExitCode, std::uint32_t waitHint)
{
    platform::ServiceStatus report;
    platform::IServiceStatusSink* sink;
    {
        std::lock_guard lock(m_statusMutex);
        m_status.serviceType = platform::ServiceWin32OwnProcess;
        m_status.currentState = state;
        m_status.win32ExitCode = win32ExitCode;
        m_status.waitHint = waitHint;
        m_status.serviceSpecificExitCode = 0;
        m_status.checkPoint =
            (state == platform::ServiceStopped || state == platform::ServiceRunning) ? 0 : m_checkPoint++;
        report = m_status;
        if (state == platform::ServiceStartPending)
            report.controlsAccepted = 0;
        sink = m_statusSink;
    }
    if (sink && sink->setServiceStatus(report))
        return true;
    if (sink)
        m_errors.report(ServiceName, -1, "SetServiceStatus has failed");
    return false;
}

void ServiceController::reportServiceRunning()
{
    reportServiceStatus(platform::ServiceRunning, 0, 0);
}

void ServiceController::failStart()
{
    m_holder.destroy();
    reportServiceStatus(platform::ServiceStopped, platform::ServiceErrorSpecific, 0);
}

void ServiceController::serviceMain(const RegisterHandler& registerHandler)
{
    std::exception_ptr buildFailure;
    try
    {
        m_objects = m_assembly.buildEssentials(EssentialsRequest{});
        m_reporting = m_objects->reporting();
    }
    catch (const std::exception& e)
    {
        // Without its objects the service cannot run: the failure goes where an administrator looks, and the
        // service manager learns that the service stopped.
        m_errors.report(ServiceName, 0, std::string("Failed to build the essential server objects: ") + e.what());
        buildFailure = std::current_exception();
    }

    platform::IServiceStatusSink* sink = registerHandler([this](std::uint32_t code) { controlHandler(code); });
    if (!sink)
    {
        reporting().error("{}", ServiceErrorReporter::formatError(platform::lastServiceError(),
                                                                  "RegisterServiceCtrlHandler has failed"));
        return;
    }
    {
        std::lock_guard lock(m_statusMutex);
        m_statusSink = sink;
    }
    if (buildFailure)
    {
        reportServiceStatus(platform::ServiceStopped, platform::ServiceErrorSpecific, 0);
        return;
    }

    reportServiceStatus(platform::ServiceStartPending, 0, 0);
    {
        std::lock_guard lock(m_statusMutex);
        m_status.controlsAccepted = platform::ServiceAcceptedControls;
    }
    reporting().info("{} is starting", utils::formatVersionBanner(ServiceName));

    const utils::ConfigurationManager& configuration = m_objects->configuration();
    int triesWaitTime = configuration.getIntAtPath("Server.SQLServerTriesWaitTime", 200);
    ApplicationFlags flags;
    flags.talisoUsers = configuration.getBoolAtPath("Server.TalisoUsers", true);
    flags.talisoGroups = configuration.getBoolAtPath("Server.TalisoGroups", true);
    flags.talisoLogs = configuration.getBoolAtPath("Server.TalisoLogs", true);
    flags.scheduler = true;
    flags.fixPartitions = true;

    if (!m_assembly.canCreateApplication())
    {
        reporting().error("The application is not assembled yet: {} runs without it until it is stopped", ServiceName);
        reportServiceRunning();
        return;
    }

    if (stopRequested())
        return;
    int code = m_holder.create(m_assembly, m_objects, flags);
    // A stop during the initialisation has ended its database waits; the control handler reports the outcome.
    if (stopRequested())
        return;

    if (code == ApplicationDatabaseUnreachable)
    {
        std::unique_ptr<IStandbyServer> standby = m_assembly.createStandbyServer(m_objects, StandbyPageName);
        reportServiceRunning();
        // A negative wait would make the back-off's range meaningless; it counts as no wait.
        std::int64_t initial = std::max(triesWaitTime, 0) * TicksPerMillisecond;
        utils::ExponentialBackoff backoff =
            m_seed ? utils::ExponentialBackoff(initial, MaximumStandbyDelay, 0.5f, 2.0f, *m_seed)
                   : utils::ExponentialBackoff(initial, MaximumStandbyDelay, 0.5f, 2.0f, std::random_device{}());
        while (code == ApplicationDatabaseUnreachable)
        {
            if (waitForStop(backoff.nextDelay()))
                break;
            code = m_holder.create(m_assembly, m_objects, flags);
        }
        if (standby)
            standby->stop();
        standby.reset();
        // The control handler has stopped the service and torn the application down already.
        if (stopRequested())
            return;
    }

    if (code == ApplicationReady)
    {
        bool started = m_holder.start([this] {
            reportServiceRunning();
            reporting().info("{} has started", ServiceName);
        });
        if (started)
            return;
        if (stopRequested())
            return;
        m_holder.stop(StopKind::Final);
    }
    if (stopRequested())
        return;
    failStart();
}

void ServiceController::controlHandler(std::uint32_t code)
{
    try
    {
        if (code != platform::ServiceControlInterrogate)
            reporting().info("{} service received command: {} (code {})", ServiceName, controlCodeName(code), code);

        switch (code)
        {
        case platform::ServiceControlStop:
        case platform::ServiceControlShutdown: {
            requestStop();
            // An initialisation waiting for the database holds the application's lock for as long as its retries
            // last: the stop event cuts them short. A running application is left to its own stop, which flushes
            // the delayed writers before it sets the event.
            if (m_holder.isCreating())
                (m_stopEvent ? *m_stopEvent : utils::getStopEvent()).set();
            ServiceStatusGuard guard(*this, platform::ServiceStopped);
            reportServiceStatus(platform::ServiceStopPending, 0, StopWaitHintMs);
            m_holder.stop(StopKind::Final);
            guard.disarm();
            m_holder.destroy();
            reporting().info("{} service has successfully stopped", ServiceName);
            reportServiceStatus(platform::ServiceStopped, 0, 0);
            break;
        }
        case platform::ServiceControlPause: {
            ServiceStatusGuard guard(*this, platform::ServicePaused);
            reportServiceStatus(platform::ServicePausePending, 0, StopWaitHintMs);
            m_holder.stop(StopKind::Pause);
            reportServiceStatus(platform::ServicePaused, 0, 0);
            guard.disarm();
            break;
        }
        case platform::ServiceControlContinue: {
            reportServiceStatus(platform::ServiceContinuePending, 0, 0);
            if (!m_assembly.canCreateApplication())
            {
                reportServiceRunning();
                break;
            }
            if (m_holder.start([this] { reportServiceRunning(); }))
                break;
            requestStop();
            m_holder.stop(StopKind::Final);
            failStart();
            break;
        }
        case platform::ServiceControlInterrogate: {
            std::uint32_t state;
            {
                std::lock_guard lock(m_statusMutex);
                state = m_status.currentState;
            }
            reportServiceStatus(state, status().win32ExitCode, status().waitHint);
            break;
        }
        default:
            break;
        }
    }
    catch (const std::exception& e)
    {
        reporting().logWithException(Error, e, "{} service control {} failed", ServiceName, code);
    }
}

}  // namespace service
