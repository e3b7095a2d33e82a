#pragma once

// Steps shared by the blocking client sockets. Included only by their implementations: it brings in
// Boost.Asio.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/error_code.hpp>

#include "common/http/HttpError.h"
#include "common/http/HttpMessage.h"

namespace utils::blocking
{

using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

// Runs one asynchronous operation on `io` for at most `timeout` ticks of the monotonic clock. When it
// has not ended by then, the socket's operations are cancelled and the step ends as operation_aborted.
// `start` receives the completion function the operation must call with its result.
template <typename Start>
error_code boundedStep(boost::asio::io_context& io, tcp::socket& socket, std::int64_t timeout, Start start)
{
    bool done = false;
    error_code result;
    io.restart();
    start([&done, &result](const error_code& error) {
        done = true;
        result = error;
    });
    // The clock counts nanoseconds: a bound beyond about 29 years would overflow it.
    constexpr std::int64_t kLongestBound = 9'000'000'000'000'000;
    io.run_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(std::min(timeout, kLongestBound))));
    if (!done)
    {
        // A composed operation (a write of many chunks, a connect over several endpoints) whose inner step
        // completed just before the bound starts its next step after one cancel and would then wait without
        // end: cancelling again before each handler runs ends those too.
        io.restart();
        while (!done)
        {
            error_code ignored;
            socket.cancel(ignored);
            if (io.run_one() == 0)
                break;
        }
        io.restart();
        io.run();
        return boost::asio::error::operation_aborted;
    }
    // Handlers still queued (none is expected) must not outlive the step's locals.
    io.restart();
    io.run();
    return result;
}

// Resolves host and port (not bounded) and connects to the first endpoint that accepts.
inline error_code tcpConnect(boost::asio::io_context& io, tcp::socket& socket, const std::string& host,
                             std::uint16_t port, std::int64_t timeout)
{
    error_code error;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve(host, std::to_string(port), error);
    if (error)
        return error;
    return boundedStep(io, socket, timeout, [&](auto complete) {
        boost::asio::async_connect(socket, endpoints,
                                   [complete](const error_code& e, const tcp::endpoint&) { complete(e); });
    });
}

template <typename Stream>
error_code writeAll(boost::asio::io_context& io, tcp::socket& socket, Stream& stream, const std::string& data,
                    std::int64_t timeout)
{
    return boundedStep(io, socket, timeout, [&](auto complete) {
        boost::asio::async_write(stream, boost::asio::buffer(data),
                                 [complete](const error_code& e, std::size_t) { complete(e); });
    });
}

// The Content-Length value: decimal digits after an optional sign, as an unsigned 32-bit number.
inline bool parseContentLength(const std::string& text, std::uint32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    {
        number = number * 10 + static_cast<unsigned>(text[i] - '0');
        if (number > 0xFFFFFFFFull)
            return false;
    }
    if (digits == 0)
        return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

// One HTTP response appended to `response`: up to the end of the header block and, when
// "Content-Length" says so, exactly that many body bytes after it. Each read is one bounded step.
template <typename Stream>
error_code readHttpResponse(boost::asio::io_context& io, tcp::socket& socket, Stream& stream, std::string& response,
                            std::int64_t timeout)
{
    error_code error = boundedStep(io, socket, timeout, [&](auto complete) {
        boost::asio::async_read_until(stream, boost::asio::dynamic_buffer(response), "\r\n\r\n",
                                      [complete](const error_code& e, std::size_t) { complete(e); });
    });
    if (error)
        return error;
    const std::size_t headerEnd = response.find("\r\n\r\n") + 4;

    http::Response message;
    try
    {
        message.parse(response);
    }
    catch (const http::Error&)
    {
        return boost::system::errc::make_error_code(boost::system::errc::bad_message);
    }
    if (!message.isHeaderComplete() || !message.hasHeader("Content-Length"))
        return {};

    std::uint32_t length = 0;
    if (!parseContentLength(message.header("Content-Length"), length))
        return boost::system::errc::make_error_code(boost::system::errc::bad_message);
    const std::size_t wanted = headerEnd + length;
    if (response.size() >= wanted)
        return {};
    const std::size_t missing = wanted - response.size();
    error = boundedStep(io, socket, timeout, [&](auto complete) {
        boost::asio::async_read(stream, boost::asio::dynamic_buffer(response), boost::asio::transfer_exactly(missing),
                                [complete](const error_code& e, std::size_t) { complete(e); });
    });
    if (error)
        return error;
    if (response.size() != wanted)
        return boost::system::errc::make_error_code(boost::system::errc::bad_message);
    return {};
}

}  // namespace utils::blocking
