#pragma once

#include <string_view>

namespace utils
{

// The kinds of failure the server's own code reports. A domain error says what went wrong in terms of
// the request or the state of the server; which HTTP status, log level or retry follows is decided at
// the edge that catches it (web/http/ErrorReplies for the listeners).
enum class ErrorCode
{
    InvalidInput,     // the request or its content is malformed or out of range
    NotFound,         // what the request names does not exist
    Forbidden,        // the caller is known but lacks the right
    Unauthenticated,  // the caller is not known (no or a bad session, token or certificate)
    Conflict,         // the request clashes with the current state (a duplicate, a stale version)
    TooLarge,         // the request or its content exceeds a limit
    Busy,             // the caller sends too many requests: it may try again later
    Unavailable,      // the database, a dependency or the server's room is not there now: a retry may succeed
    Unsupported,      // the server does not do this (in this configuration)
    Internal,         // a fault of the server itself
};

// The enumerator's name ("InvalidInput" .. "Internal"), for log lines and tests; "Unknown" outside the enum.
std::string_view errorCodeName(ErrorCode code) noexcept;

}  // namespace utils
