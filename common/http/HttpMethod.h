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

// The parser's name of the method ("DELETE", "GET", ...); "<unknown>" past its first 33 methods.
const char* methodName(Method method) noexcept;

}  // namespace http
