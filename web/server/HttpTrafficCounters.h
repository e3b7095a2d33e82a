#pragma once

#include <atomic>
#include <cstdint>

namespace web
{

// Bytes that all listeners together carried since the network-load measurement last read them; that
// task reads each counter and sets it back to zero with exchange(0).
struct HttpTrafficCounters
{
    // Announced "Content-Length" of every body a connection prepared to read.
    static std::atomic<std::uint64_t> receivedBodyBytes;
    // Bytes of every reply write, whether or not it succeeded.
    static std::atomic<std::uint64_t> sentReplyBytes;
};

}  // namespace web
