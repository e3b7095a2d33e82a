/*
 * Measures an operation from construction to its first report and sends duration and status to the
 * telemetry client. If nobody reports before the object goes out of scope, the destructor does so
 * and derives the status from whether an exception is leaving the scope. A null client turns
 * reporting off.
 */
#include "rules/autofilter/TelemetryOperationStatus.h"

#include <exception>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricReporting.h"
#include "common/utils/ITimeSource.h"

namespace rules
{

TelemetryOperationStatus::TelemetryOperationStatus(std::string name, telemetry::ITelemetryClient* client,
                                                   utils::ITimeSource& time)
    : m_name(std::move(name)),
      m_client(client),
      m_time(time),
      m_start(m_time.now()),
      m_uncaughtAtStart(std::uncaught_exceptions())
{
}

TelemetryOperationStatus::~TelemetryOperationStatus()
{
    try
    {
        // The count is compared with the one at the start, not with zero, so an object created
        // while another exception is already unwinding can still report success.
        report(std::uncaught_exceptions() == m_uncaughtAtStart ? "success" : "unknownError");
    }
    catch (const std::exception&)
    {
        // Telemetry is best effort; a destructor must not throw.
    }
}

void TelemetryOperationStatus::report(const std::string& status)
{
    if (!m_client || m_reported)
        return;
    const double seconds = static_cast<double>((m_time.now() - m_start).count()) / utils::kTicksPerSecond;
    telemetry::addDurationSample(*m_client, m_name + "_Duration", seconds);
    telemetry::addStringValue(*m_client, m_name + "_Status", status);
    // Set last, so if sending throws, the destructor makes another attempt.
    m_reported = true;
}

void TelemetryOperationStatus::reportError(const std::string& message)
{
    // This must be checked before report(), which sets m_reported itself.
    if (!m_client || m_reported)
        return;
    report("error");
    telemetry::addStringValue(*m_client, m_name + "_Status", message);
}

}  // namespace rules
