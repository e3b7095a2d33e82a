#pragma once

#include <string_view>

namespace telemetry
{
class ITelemetryClient;
}

namespace api_helper
{

// Counts one call of a public route method ("PublicApiHandler::<method>") in the public API's usage figures;
// nothing without a telemetry client.
void countPublicApiCall(telemetry::ITelemetryClient* telemetry, std::string_view method);

}  // namespace api_helper
