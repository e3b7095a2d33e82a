#pragma once

// Steps shared by the blocking client sockets. Included only by their implementations: it brings in
// Boost.Asio.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/error_code.hpp>

#include "common/http/HttpConnectionErrCategory.h"
#include "common/http/HttpError.h"
#include "common/http/HttpMessage.h"
#include "common/http/ReplyLimits.h"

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

// Reads pieces from `stream`, appends each to `response` and hands it to `take`, until `take` says the
// read is decided (true) or the stream fails; all of it one bounded step. `take` may set `verdict`.
template <typename Stream, typename Take>
error_code readPieces(boost::asio::io_context& io, tcp::socket& socket, Stream& stream, std::string& response,
                      std::int64_t timeout, Take take)
{
    // On the heap: callers may run on threads with small stacks.
    std::vector<char> piece(16'384);
    error_code verdict;
    std::function<void(const error_code&)> finish;
    std::function<void()> next;
    next = [&] {
        stream.async_read_some(boost::asio::buffer(piece), [&](const error_code& error, std::size_t size) {
            if (size > 0)
            {
                response.append(piece.data(), size);
                if (take(piece.data(), size, verdict))
                {
                    finish(verdict);
                    return;
                }
            }
            if (error)
            {
                finish(error);
                return;
            }
            next();
        });
    };
    return boundedStep(io, socket, timeout, [&](auto complete) {
        finish = complete;
        next();
    });
}

// One HTTP response appended to `response`: up to the end of the header block and, when
// "Content-Length" says so, that many body bytes after it (bytes that came with the last read are kept).
// The header block and the body are one bounded step each. Past a limit the read ends with
// ReplyHeadTooLarge or ReplyBodyTooLarge; the parser's refusal gives bad_message.
template <typename Stream>
error_code readHttpResponse(boost::asio::io_context& io, tcp::socket& socket, Stream& stream, std::string& response,
                            std::int64_t timeout, const http::ReplyLimits& limits)
{
    http::Response message;
    message.setLimits(limits);
    // True when the bytes decide the read, with the refusal (if any) in `verdict`.
    auto feed = [&message](const char* data, std::size_t size, error_code& verdict) {
        try
        {
            message.parse(data, size);
        }
        catch (const http::TooLarge& e)
        {
            verdict = http::makeErrorCode(e);
            return true;
        }
        catch (const http::Error&)
        {
            verdict = boost::system::errc::make_error_code(boost::system::errc::bad_message);
            return true;
        }
        return message.isHeaderComplete();
    };
    error_code error = readPieces(io, socket, stream, response, timeout, feed);
    if (error)
        return error;
    // Without a length the response is what came with its header block.
    if (message.isComplete() || !message.hasHeader("Content-Length"))
        return {};
    error =
        readPieces(io, socket, stream, response, timeout, [&](const char* data, std::size_t size, error_code& verdict) {
            return feed(data, size, verdict) && (verdict || message.isComplete());
        });
    return error;
}

}  // namespace utils::blocking
