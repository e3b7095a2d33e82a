#pragma once

#include <cstdint>
#include <string>

#include <boost/system/error_code.hpp>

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

// Error 10 (of the telemetry connection's category) for an empty host or port 0, error 11 for an empty
// certificate path when one is demanded, success otherwise.
boost::system::error_code checkServerConnectionSettings(const ServerConnectionSettings& settings,
                                                        bool requireCertificatePath);

}  // namespace telemetry
