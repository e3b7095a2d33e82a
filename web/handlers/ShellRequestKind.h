#pragma once

#include <cstdint>

namespace web
{

// The five requests of the console's remote shell routes, which share one body.
enum class ShellRequestKind : std::int32_t
{
    Connect = 0,
    Command = 1,
    Disconnect = 2,
    Output = 3,
    Resize = 4,
};

}  // namespace web
