#include "cloud/telemetry/TelemetryChannelPeriodic.h"

#include "cloud/telemetry/ITelemetryClient.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"

namespace telemetry
{

TelemetryChannelPeriodic::TelemetryChannelPeriodic(IReporting& reporting, utils::ConfigurationManager& configuration,
                                                   ITelemetryClient& client, std::unique_ptr<ITelemetryChannel> inner,
                                                   utils::ITimeSource& clock)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_client(client),
      m_inner(std::move(inner)),
      m_clock(clock)
{
}

TelemetryChannelPeriodic::~TelemetryChannelPeriodic()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void TelemetryChannelPeriodic::start()
{
    m_thread = std::thread([this] { run(); });
}

void TelemetryChannelPeriodic::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_state = Stop;
    }
    m_condition.notify_all();
}

bool TelemetryChannelPeriodic::waitFor(std::chrono::nanoseconds duration)
{
    using Steady = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    const Steady::time_point start = m_clock.steadyNow();
    const Steady::time_point deadline =
        duration >= Steady::time_point::max() - start ? Steady::time_point::max() : start + duration;
    while (m_state == Idle)
    {
        const Steady::time_point now = m_clock.steadyNow();
        if (now >= deadline)
            break;
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        m_clock.wait(lock, m_condition, remaining);
    }
    const int taken = m_state;
    m_state = Idle;
    return taken == Stop;
}

bool TelemetryChannelPeriodic::uploadOnce()
{
    try
    {
        if (m_client.isTestingEnvironment())
            onTestingEnvironmentDetected();
        const auto documents = m_client.collectPayload(true);
        std::size_t sent = 0;
        for (const auto& document : documents)
        {
            if (waitFor(std::chrono::nanoseconds::zero()))
                return true;
            if (m_inner->send(document))
                ++sent;
        }
        m_reporting.debug("Telemetry metrics sent: {}/{}", sent, documents.size());
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Telemetry data sending failure");
    }
    return false;
}

void TelemetryChannelPeriodic::run()
{
    utils::setThreadName(0, "Telemetry Channel Upload");
    const std::int64_t seconds = m_configuration.getInt64AtPath("Common.TelemetryCallbackTimeSec", 86400);
    const auto period = std::chrono::seconds(std::clamp<std::int64_t>(seconds, 0, 100LL * 365 * 86400));
    for (;;)
    {
        if (waitFor(period))
            return;
        try
        {
            if (m_configuration.getBoolAtPath("Common.Telemetry", true) && m_inner->canSend() && uploadOnce())
                return;
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_reporting, "Telemetry data sending failure");
        }
    }
}

}  // namespace telemetry
