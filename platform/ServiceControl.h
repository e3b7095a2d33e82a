#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SdNotify.h"

namespace platform
{

// The service's states and controls keep the numbers the server's code and its log lines use.
enum ServiceStateCode : std::uint32_t
{
    ServiceStopped = 1,
    ServiceStartPending = 2,
    ServiceStopPending = 3,
    ServiceRunning = 4,
    ServiceContinuePending = 5,
    ServicePausePending = 6,
    ServicePaused = 7,
};

enum ServiceControlCode : std::uint32_t
{
    ServiceControlStop = 1,
    ServiceControlPause = 2,
    ServiceControlContinue = 3,
    ServiceControlInterrogate = 4,
    ServiceControlShutdown = 5,
};

inline constexpr std::uint32_t ServiceWin32OwnProcess = 0x10;
// Stop, pause and continue, shutdown.
inline constexpr std::uint32_t ServiceAcceptedControls = 7;

// Error numbers of the service operations: errno values, or one of these.
enum ServiceError : int
{
    ServiceErrorInvalidName = 123,
    ServiceErrorRequestTimeout = 1053,
    ServiceErrorDoesNotExist = 1060,
    ServiceErrorSpecific = 1066,
    ServiceErrorMarkedForDeletion = 1072,
    ServiceErrorExists = 1073,
    // systemctl ended with the exit status added to this base.
    ServiceErrorSystemctlBase = 0x20000000,
    // systemctl could not be run at all.
    ServiceErrorSystemctlNotRun = 0x20000100,
};

// The calling thread's error of its last failed service operation (as the system keeps a last error).
int lastServiceError() noexcept;
void setLastServiceError(int code) noexcept;
// Readable text of a service error number.
std::string serviceErrorText(int code);

struct ServiceStatus
{
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

// Where the running service reports its status.
class IServiceStatusSink
{
public:
    virtual ~IServiceStatusSink() = default;
    // False when the report could not be delivered (the last service error tells why).
    virtual bool setServiceStatus(const ServiceStatus& status) = 0;
};

// The text systemd is told for a status: READY=1 once running, STOPPING=1 when stopping, STATUS= always.
std::string serviceStatusNotification(const ServiceStatus& status);

// Runs the service in the foreground under systemd. The service's main function runs on a thread of its own;
// the calling thread turns signals into controls for the registered handler: SIGTERM and SIGINT stop, SIGUSR1
// pauses, SIGUSR2 continues. It returns once the service has reported itself stopped.
class ServiceDispatcher
{
public:
    explicit ServiceDispatcher(SdNotify notify = SdNotify::fromEnvironment());
    ~ServiceDispatcher();
    ServiceDispatcher(const ServiceDispatcher&) = delete;
    ServiceDispatcher& operator=(const ServiceDispatcher&) = delete;

    // False at once, with nothing started, when the process was not started by the service manager (no
    // notification socket): the caller then runs in the console.
    bool run(std::function<void()> serviceMain);

    // Called by the service's main function; null when the dispatcher is not running.
    IServiceStatusSink* registerControlHandler(std::string_view serviceName,
                                               std::function<void(std::uint32_t)> handler);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Installed services as systemd units: one unit file per service in the unit directory, managed with systemctl.
struct ServiceManagerSettings
{
    std::filesystem::path unitDirectory = "/etc/systemd/system";
    // The program run as systemctl (a path or a name looked up on PATH); tests name a stand-in of their own.
    std::string systemctl = "systemctl";
};

struct ServiceDefinition
{
    std::string name;
    std::string displayName;
    std::string description;
    std::filesystem::path programPath;
    // A service that fails is started again after this delay.
    std::uint32_t restartDelayMs = 60000;
};

// Every operation returns 0 or a service error number, which it also keeps as the last service error.
class ServiceManager
{
public:
    explicit ServiceManager(ServiceManagerSettings settings);

    const ServiceManagerSettings& settings() const noexcept { return m_settings; }
    std::filesystem::path unitFilePath(std::string_view name) const;

    // Writes the unit file (never over an existing one), reloads systemd and enables the unit.
    int createService(const ServiceDefinition& definition);
    // 0 when the service is installed.
    int openService(std::string_view name);
    int startService(std::string_view name);
    int queryServiceState(std::string_view name, std::uint32_t& state);
    int controlStop(std::string_view name);
    // Disables the unit, removes its file and reloads systemd.
    int deleteService(std::string_view name);

    // Installation at the next start of the program: a marker per service name holding the command that runs it.
    int scheduleCommand(std::string_view name, const std::string& command);
    std::vector<std::string> scheduledServices() const;
    std::filesystem::path scheduleMarkerPath(std::string_view name) const;
    int removeScheduled(std::string_view name);

private:
    int runSystemctl(const std::vector<std::string>& arguments, std::string* output = nullptr);

    ServiceManagerSettings m_settings;
};

// Unit names: letters, digits and ":_.@-", not starting with '-' or '.', at most 200 bytes.
bool isValidServiceName(std::string_view name);

// The unit file text of a service.
std::string formatUnitFile(const ServiceDefinition& definition);

}  // namespace platform
