#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>

#include "app/service/ApplicationHolder.h"
#include "app/service/IServerAssembly.h"
#include "app/service/ServiceErrorReporter.h"
#include "platform/ServiceControl.h"

class IReporting;
namespace utils
{
class StopEvent;
}

namespace service
{

inline constexpr const char* ServiceName = "VqServerSvc";
inline constexpr const char* StandbyPageName = "sqlError.html";

// Name of a control code in the handler's log line; empty for 0 and codes above 16.
std::string_view controlCodeName(std::uint32_t code) noexcept;

// The running service: its main function, the control handler and the status reports.
class ServiceController
{
public:
    using RegisterHandler = std::function<platform::IServiceStatusSink*(std::function<void(std::uint32_t)> handler)>;

    // errors: where failed status reports and start-up failures go besides the service's sink.
    ServiceController(IServerAssembly& assembly, ApplicationHolder& holder, ServiceErrorReporter& errors);

    // Seeds the stand-by back-off's jitter instead of the system's random device.
    void setBackoffSeed(std::mt19937::result_type seed) { m_seed = seed; }

    // The event a stop request sets while an application is being initialised; the process-wide one unless set.
    void setStopEvent(utils::StopEvent* event) { m_stopEvent = event; }

    // The service's main function; registerHandler stands for the service manager's handler registration.
    void serviceMain(const RegisterHandler& registerHandler);

    void controlHandler(std::uint32_t code);

    bool reportServiceStatus(std::uint32_t state, std::uint32_t win32ExitCode, std::uint32_t waitHint);
    void reportServiceRunning();

    platform::ServiceStatus status() const;
    bool stopRequested() const;

private:
    // Marks the service as stopping and ends a stand-by wait.
    void requestStop();
    // Waits up to the given ticks of 100 ns; true when a stop was requested.
    bool waitForStop(std::int64_t ticks);
    void failStart();
    IReporting& reporting() const;

    IServerAssembly& m_assembly;
    ApplicationHolder& m_holder;
    ServiceErrorReporter& m_errors;
    std::optional<std::mt19937::result_type> m_seed;
    utils::StopEvent* m_stopEvent = nullptr;

    ServerObjectsPtr m_objects;
    std::shared_ptr<IReporting> m_reporting;

    mutable std::mutex m_statusMutex;
    platform::ServiceStatus m_status;
    std::uint32_t m_checkPoint = 1;
    platform::IServiceStatusSink* m_statusSink = nullptr;

    mutable std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopRequested = false;
};

}  // namespace service
