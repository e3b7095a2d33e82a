#include "app/service/ServiceAdministration.h"

#include <thread>

#include <fmt/format.h>

#include "platform/ServiceControl.h"

namespace service
{

namespace
{

constexpr auto PollInterval = std::chrono::milliseconds(500);
constexpr auto RetryInterval = std::chrono::seconds(10);
constexpr int InstallOrScheduleAttempts = 3;

}  // namespace

ServiceAdministration::ServiceAdministration(platform::ServiceManager manager, ServiceErrorReporter errors,
                                             std::filesystem::path programPath, std::FILE* out, Sleeper sleeper)
    : m_manager(std::move(manager)),
      m_errors(errors),
      m_programPath(std::move(programPath)),
      m_out(out),
      m_sleeper(std::move(sleeper))
{
}

void ServiceAdministration::print(const std::string& text)
{
    std::fputs(text.c_str(), m_out);
    std::fflush(m_out);
}

void ServiceAdministration::sleep(std::chrono::milliseconds duration)
{
    if (m_sleeper)
        m_sleeper(duration);
    else
        std::this_thread::sleep_for(duration);
}

bool ServiceAdministration::createService(const std::string& name, std::optional<int> attempts, int* errorOut)
{
    platform::ServiceDefinition definition;
    definition.name = name;
    definition.displayName = "Korvan VQ Server";
    definition.description = "Korvan Sentivar Server";
    definition.programPath = m_programPath;
    for (;;)
    {
        if (attempts)
            --*attempts;
        int error = m_manager.createService(definition);
        if (error == 0)
            break;
        if (error == platform::ServiceErrorMarkedForDeletion && (!attempts || *attempts > 0))
        {
            m_errors.report(
                name, 0,
                "Cannot create the service because it is marked for deletion. Waiting before the next attempt. "
                "Please close Event Viewer and Services.");
            sleep(RetryInterval);
            continue;
        }
        if (errorOut)
            *errorOut = error;
        return m_errors.report(name, error, "CreateService has failed");
    }
    print(fmt::format("Service \"{}\" installed successfully.\n", name));
    // The system log needs no registration of the source name, unlike an event log.
    if (errorOut)
        *errorOut = 0;
    return true;
}

bool ServiceAdministration::installService(const std::string& name)
{
    return createService(name, std::nullopt, nullptr);
}

bool ServiceAdministration::scheduleServiceInstall(const std::string& name)
{
    std::string command = fmt::format("\"{}\" --install --start --name {}", m_programPath.string(), name);
    return m_manager.scheduleCommand(name, command) == 0;
}

bool ServiceAdministration::installOrScheduleService(const std::string& name)
{
    int error = 0;
    if (createService(name, InstallOrScheduleAttempts, &error))
        return true;
    if (error == platform::ServiceErrorMarkedForDeletion)
        return scheduleServiceInstall(name);
    return false;
}

bool ServiceAdministration::startService(const std::string& name)
{
    if (int error = m_manager.openService(name); error != 0)
        return m_errors.report(name, error, "OpenService has failed");
    if (int error = m_manager.startService(name); error != 0)
        return m_errors.report(name, error, "StartService failed\n");
    print("Service start pending...\n");
    std::uint32_t state = 0;
    for (;;)
    {
        if (int error = m_manager.queryServiceState(name, state); error != 0)
            return m_errors.report(name, error, "QueryServiceStatus has failed");
        if (state != platform::ServiceStartPending)
            break;
        sleep(PollInterval);
    }
    switch (state)
    {
    case platform::ServiceStopped:
        print(fmt::format("Service \"{}\" did not start successfully: it is stopped.\r\n", name));
        break;
    case platform::ServiceStopPending:
        print(fmt::format("Service \"{}\" did not start successfully: it is stopping.\r\n", name));
        break;
    case platform::ServiceRunning:
        print(fmt::format("Service \"{}\" started successfully.\r\n", name));
        break;
    case platform::ServiceContinuePending:
        print(fmt::format("Service \"{}\" did not start successfully: continuing it is pending.\r\n", name));
        break;
    case platform::ServicePausePending:
        print(fmt::format("Service \"{}\" did not start successfully: pausing it is pending.\r\n", name));
        break;
    case platform::ServicePaused:
        print(fmt::format("Service \"{}\" did not start successfully: it is paused.\r\n", name));
        break;
    default:
        print(fmt::format("Unknown status of service \"{}\".\r\n", name));
        break;
    }
    return state == platform::ServiceRunning;
}

bool ServiceAdministration::stopService(const std::string& name)
{
    if (int error = m_manager.openService(name); error != 0)
        return m_errors.report(name, error, "OpenService has failed");
    int attempts = 0;
    std::uint32_t state = 0;
    for (;;)
    {
        if (attempts == 0)
        {
            print("Stopping service...\n");
        }
        else
        {
            m_errors.report(name, 0, "The service did not stop in a timely fashion. Waiting before the next attempt.");
            sleep(RetryInterval);
        }
        if (int error = m_manager.queryServiceState(name, state); error != 0)
            return m_errors.report(name, error, "QueryServiceStatus has failed");
        if (state == platform::ServiceStopped)
            break;
        // A service that is already stopping needs no second request, only time.
        if (state != platform::ServiceStopPending)
        {
            int error = m_manager.controlStop(name);
            if (error != 0 && error != platform::ServiceErrorRequestTimeout)
                return m_errors.report(name, error, "ControlService failed to stop service");
        }
        sleep(PollInterval);
        if (int error = m_manager.queryServiceState(name, state); error != 0)
            return m_errors.report(name, error, "QueryServiceStatus has failed");
        ++attempts;
        if (state == platform::ServiceStopped)
            break;
    }
    if (attempts > 0)
        print(fmt::format("Service \"{}\" successfully stopped.\n", name));
    else
        print(fmt::format("Service \"{}\" is not running\n", name));
    return true;
}

bool ServiceAdministration::uninstallService(const std::string& name)
{
    if (int error = m_manager.openService(name); error != 0)
        return m_errors.report(name, error, "OpenService has failed");
    std::uint32_t state = 0;
    if (int error = m_manager.queryServiceState(name, state); error != 0)
        return m_errors.report(name, error, "QueryServiceStatus has failed");
    if (state != platform::ServiceStopped)
    {
        print("Service currently active. Stopping service...\n");
        if (int error = m_manager.controlStop(name); error != 0)
            return m_errors.report(name, error, "ControlService failed to stop service");
        while (state != platform::ServiceStopped)
        {
            sleep(PollInterval);
            if (int error = m_manager.queryServiceState(name, state); error != 0)
                return m_errors.report(name, error, "QueryServiceStatus has failed");
        }
    }
    if (int error = m_manager.deleteService(name); error != 0)
        return m_errors.report(name, error, "DeleteService has failed");
    print(fmt::format("Service \"{}\" successfully removed.\n", name));
    return true;
}

void ServiceAdministration::honourScheduledInstalls()
{
    for (const std::string& name : m_manager.scheduledServices())
    {
        if (installService(name))
            startService(name);
        // Removed only once the command has run, so that a crash in between repeats it at the next start.
        m_manager.removeScheduled(name);
    }
}

}  // namespace service
