#pragma once

#include <string>

namespace telemetry
{

// The kind of program that reports telemetry; the server is 1.
enum class VQApplication : int
{
    Agent = 0,
    Server = 1,
    Other = 2,
};

struct TelemetryClientIdentification
{
    VQApplication application = VQApplication::Server;
    std::string machineId;
};

// "Agent", "Server" or "Other": the first part of the names of metrics that describe one application.
inline const char* applicationKindText(VQApplication application) noexcept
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
