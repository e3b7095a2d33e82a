#pragma once

#include <cstdint>

namespace web
{

// Outcome of checking one request's token against the rights of its route.
enum class RequestAuthResult : std::int32_t
{
    Ok = 0,
    Unauthorized = 1,
    Forbidden = 2,
    Throttled = 3,
    Error = 4,
};

}  // namespace web
