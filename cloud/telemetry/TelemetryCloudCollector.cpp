/*
 * Reports the reputation client's count of queried hashes at each collection, as an integer metric
 * whose name starts with the application kind, for example "Server/Cloud/Requests".
 */
#include "cloud/telemetry/TelemetryCloudCollector.h"

#include "cloud/reputation/ICloudUtils.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"

namespace telemetry
{

void TelemetryCloudCollector::collect(ITelemetryClient& client)
{
    if (m_cloudUtils == nullptr)
        return;
    client.addMetric(std::string(applicationKindText(client.getIdentification().application)) + "/Cloud/Requests",
                     MetricInt(Value<long long>{m_cloudUtils->getQueriedHashesCount()}));
}

}  // namespace telemetry
