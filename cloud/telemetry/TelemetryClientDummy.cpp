/*
 * Identifies the switched-off client by the given application and the machine id "Dummy".
 */
#include "cloud/telemetry/TelemetryClientDummy.h"

namespace telemetry
{

TelemetryClientDummy::TelemetryClientDummy(VQApplication application)
    : ITelemetryClient([application] {
          return TelemetryClientIdentification{application, "Dummy"};
      })
{
}

}  // namespace telemetry
