/*
 * Reports the program version and, when the machine can be described, its operating system,
 * processor and memory, under metric paths that begin with the client's application kind.
 */
#include "cloud/telemetry/TelemetryHWCollector.h"

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"
#include "common/reporting/IReporting.h"
#include "platform/sysinfo/SystemInfoReporter.h"

namespace telemetry
{

namespace
{

constexpr const char* kHwError = "Error during hw telemetry collection";

}  // namespace

// An empty describe is replaced by a lambda that builds its reporter inside the call, so the
// machine is described anew at each collection.
TelemetryHWCollector::TelemetryHWCollector(IReporting& reporting, std::string version, Describe describe)
    : m_reporting(reporting), m_version(std::move(version)), m_describe(describe ? std::move(describe) : Describe([] {
          machine_data::SystemInfoReporter reporter;
          return machine_data::describeOperatingSystem(reporter);
      }))
{
}

void TelemetryHWCollector::collect(ITelemetryClient& client)
{
    const std::string kind = applicationKindText(client.getIdentification().application);
    client.addMetric(kind + "/VQ_Version", MetricString(Value<std::string>{m_version}));
    if (const auto description = m_describe())
    {
        client.addMetric(kind + "/System_Os", MetricString(Value<std::string>{description->caption}));
        client.addMetric(kind + "/System_Hw", MetricString(Value<std::string>{description->processor}));
        // The step through 32 unsigned bits keeps the figure from being negative: 16384 stays
        // 16384, while -1 would become 4294967295.
        client.addMetric(
            kind + "/System_Memory",
            MetricInt(Value<long long>{static_cast<long long>(static_cast<std::uint32_t>(description->memoryMiB))}));
        return;
    }
    m_reporting.debug("{}", kHwError);
    // The version has been added by now, so a failed description costs only the System metrics.
    client.addMetric(kind + "/Errors", MetricsCounted(kHwError, Counter<long long>{1}));
}

}  // namespace telemetry
