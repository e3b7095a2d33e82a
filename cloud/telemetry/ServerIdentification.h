#pragma once

#include <optional>
#include <string>

#include "cloud/telemetry/TelemetryClientIdentification.h"

namespace utils
{
class ConfigurationManager;
}

namespace telemetry
{

// The server's telemetry identity. In the cloud (Server.Cloud) a set TalisoServer.VqUuid is the machine id,
// even when empty; otherwise it is the SHA-1 of the computer's fully qualified name in UTF-16LE as 40
// lower-case hex digits ("_UnknownMachineName_" when the name cannot be read). The configuration may be null.
TelemetryClientIdentification computeServerIdentification(const utils::ConfigurationManager* configuration);

// The hashing step alone, for a given computer name (nothing: the name could not be read).
std::string machineIdOfComputerName(const std::optional<std::string>& computerName);

}  // namespace telemetry
