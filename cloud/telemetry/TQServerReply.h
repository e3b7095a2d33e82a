#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telemetry
{

// What the telemetry server answered: status, header fields in arrival order, body.
struct TQServerReply
{
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content;

    // Writes the body's size into the first "Content-Length" (any case), or adds one.
    void setContentLength();
    // The value of the first field of that name (any case), or nothing.
    const std::string* findHeader(std::string_view name) const;
};

}  // namespace telemetry
