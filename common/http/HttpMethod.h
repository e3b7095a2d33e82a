#pragma once

#include <cstdint>

namespace http
{

// Method codes as the HTTP parser numbers them.
enum class Method : std::int32_t
{
    Delete = 0,
    Get = 1,
    Head = 2,
    Post = 3,
    Put = 4,
    Connect = 5,
};

// "DELETE", "GET", ...; empty for a value outside the table.
const char* methodName(Method method) noexcept;

}  // namespace http
