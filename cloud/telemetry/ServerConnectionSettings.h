#pragma once

#include <cstdint>
#include <string>

namespace telemetry
{

// Where and how the telemetry connection reaches its server.
struct ServerConnectionSettings
{
    std::string host;
    std::uint16_t port = 0;
    // A folder of further trusted CA certificates (PEM); may be empty.
    std::u16string certificatePath;
    // The limit of each network step, in ticks of 100 ns.
    std::int64_t timeout = 0;
};

}  // namespace telemetry
