#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "support/HttpTestPeer.h"

namespace servertest
{

// One agent's upload of a bundle to the agents' listener, on the route that waits for the bundle to be stored
// (synchronous) or the one that admits it: its HTTP status (0 when no answer came) and how long it took.
inline std::pair<int, std::chrono::steady_clock::duration> timedUpload(const std::string& address,
                                                                       std::uint16_t agentsPort,
                                                                       const std::string& computer, bool synchronous,
                                                                       const std::string& body)
{
    const std::string request =
        fmt::format("PUT /EVENTS/{}{} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nContent-Length: {}\r\n\r\n",
                    synchronous ? "SYNCHRONOUSLY/" : "V2/", computer, address, body.size()) +
        body;
    const auto start = std::chrono::steady_clock::now();
    const int status = httptest::roundTripTo(address, agentsPort, {request}, true).status();
    return {status, std::chrono::steady_clock::now() - start};
}

}  // namespace servertest
