#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace utils
{

// A blocking client socket for one exchange: connect once, then write. Every network step after the
// name look-up is bounded by the operation timeout (100-ns ticks), and every result is an error code,
// never an exception. Destruction closes the connection.
class ISocketWrapper
{
public:
    // The timeout that 0 selects: 3,000 ticks (0.3 ms), as the callers that pass 0 have always had it.
    static constexpr std::int64_t kDefaultTimeout = 3'000;

    virtual ~ISocketWrapper() = default;

    // Resolves the host, connects over TCP and, for the TLS form, runs the handshake.
    virtual std::error_code connect() = 0;
    virtual bool isSecure() const = 0;
    // Sends every byte of `data`.
    virtual std::error_code write(const std::string& data) = 0;
};

}  // namespace utils
