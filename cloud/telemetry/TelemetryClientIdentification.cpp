/*
 * Turns an application kind into text; values besides the agent and the server give "Other".
 */
#include "cloud/telemetry/TelemetryClientIdentification.h"

namespace telemetry
{

const char* applicationKindText(VQApplication application) noexcept
{
    switch (application)
    {
    case VQApplication::Agent:
        return "Agent";
    case VQApplication::Server:
        return "Server";
    default:
        return "Other";
    }
}

}  // namespace telemetry
