/*
 * Turns each public route call into a keyed telemetry count, with the method's name as part of the
 * key.
 */
#include "web/publicapi/UsageCounter.h"

#include <string>

#include "cloud/telemetry/MetricReporting.h"

namespace api_helper
{

void countPublicApiCall(telemetry::ITelemetryClient* telemetry, std::string_view method)
{
    if (!telemetry)
        return;
    telemetry::addKeyedCount(*telemetry, "BackEnd/PublicAPIFunctions", "PublicApiHandler::" + std::string(method));
}

}  // namespace api_helper
