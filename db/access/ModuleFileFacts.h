#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace da
{

// What the module's row says of its file: each part none when the row does not hold it.
struct ModuleNameAndSize
{
    std::optional<std::string> name;
    std::optional<std::uint64_t> size;
};

// The module's type flags; none when its row holds none.
struct ModuleTypeFlags
{
    std::optional<std::uint32_t> flags;
};

}  // namespace da
