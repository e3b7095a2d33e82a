/*
 * Converts tick timeouts into step limits and opens TCP connections within them.
 */
#include "console/net/BoundedStep.h"

#include <limits>

#include <boost/asio/connect.hpp>

#include "console/net/ISocketWrapper.h"

namespace utils::socket_steps
{

std::chrono::nanoseconds stepLimit(std::int64_t timeout)
{
    // Negative values select the default too.
    if (timeout <= 0)
        timeout = ISocketWrapper::kDefaultTimeout;
    constexpr std::int64_t kNanosecondsPerTick = 100;
    // Caps the ticks so that the multiplication cannot overflow; 10,000,000 ticks become
    // 1,000,000,000 ns, one second.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / kNanosecondsPerTick;
    return std::chrono::nanoseconds(std::min(timeout, kLargest) * kNanosecondsPerTick);
}

boost::system::error_code connectTcp(boost::asio::io_context& io, boost::asio::ip::tcp::socket& socket,
                                     const std::string& host, std::uint16_t port, std::chrono::nanoseconds limit)
{
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code code;
    const auto endpoints = resolver.resolve(host, std::to_string(port), code);
    if (code)
        return code;
    // Capturing by reference works because runBoundedStep returns only after the handler has run,
    // even at the limit.
    return runBoundedStep(io, socket, limit, [&](auto handler) {
        boost::asio::async_connect(socket, endpoints, std::move(handler));
    });
}

}  // namespace utils::socket_steps
