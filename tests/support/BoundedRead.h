#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

namespace httptest
{

// A test peer's read that gives up. A synchronous read on an Asio socket does not keep to SO_RCVTIMEO: after
// the timed-out receive it waits for the socket again without a bound, so a reply that never comes would hold
// the test until ctest kills it. Here the stream's io_context runs one read for at most `limit`; a read still
// pending then is cancelled and ends with timed_out. The stream must have no other operation under way.
template <typename Stream>
std::size_t readSomeWithin(boost::asio::io_context& io, Stream& stream, boost::asio::mutable_buffer buffer,
                           boost::system::error_code& error, std::chrono::steady_clock::duration limit)
{
    bool done = false;
    std::size_t got = 0;
    stream.async_read_some(buffer, [&](const boost::system::error_code& result, std::size_t bytes) {
        error = result;
        got = bytes;
        done = true;
    });
    io.restart();
    io.run_for(limit);
    if (!done)
    {
        boost::system::error_code ignored;
        stream.lowest_layer().cancel(ignored);
        io.restart();
        io.run();
        // Bytes that came in before the cancel still count; only a read the cancel ended timed out.
        if (error == boost::asio::error::operation_aborted)
            error = boost::asio::error::timed_out;
    }
    return got;
}

// Everything the stream gives until it ends or fails, each read within `limit`; error says how it ended (eof
// for a stream the peer ended, timed_out for one that went quiet).
template <typename Stream>
std::string readToEndWithin(boost::asio::io_context& io, Stream& stream, boost::system::error_code& error,
                            std::chrono::steady_clock::duration limit)
{
    std::string bytes;
    std::array<char, 4096> buffer;
    error = {};
    while (!error)
        bytes.append(buffer.data(), readSomeWithin(io, stream, boost::asio::buffer(buffer), error, limit));
    return bytes;
}

}  // namespace httptest
