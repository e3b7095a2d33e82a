#pragma once

// Asio helpers shared by the socket forms; included by their sources only.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace utils::socket_steps
{

// The limit of one step for a timeout in 100-ns ticks (0 selects the default).
std::chrono::nanoseconds stepLimit(std::int64_t timeout);

// Runs one asynchronous operation that `start` begins with the handler it is given, until it completes
// or `limit` has passed. At the limit every operation of `socket` is cancelled and the handlers are run
// out, so the step's result is then operation_aborted.
template <typename Start>
boost::system::error_code runBoundedStep(boost::asio::io_context& io, boost::asio::ip::tcp::socket& socket,
                                         std::chrono::nanoseconds limit, Start&& start)
{
    boost::system::error_code result = boost::asio::error::operation_aborted;
    bool done = false;
    io.restart();
    std::forward<Start>(start)([&](const boost::system::error_code& code, auto&&...) {
        result = code;
        done = true;
    });
    io.run_for(limit);
    if (!done)
    {
        boost::system::error_code ignored;
        socket.cancel(ignored);
        io.restart();
        io.run();
    }
    return done ? result : boost::system::error_code(boost::asio::error::operation_aborted);
}

// Resolves `host` (not bounded: the system's look-up has no cancel) and connects `socket` to the first
// endpoint that accepts, as one bounded step.
boost::system::error_code connectTcp(boost::asio::io_context& io, boost::asio::ip::tcp::socket& socket,
                                     const std::string& host, std::uint16_t port, std::chrono::nanoseconds limit);

}  // namespace utils::socket_steps
