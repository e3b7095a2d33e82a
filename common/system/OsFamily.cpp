#include "common/system/OsFamily.h"

#include <array>
#include <string_view>

namespace machine_data
{

std::string osFamilyName(OsFamily family)
{
    static constexpr std::array<std::string_view, 4> names = {"Windows", "OSX", "Linux", "Any"};
    const auto index = static_cast<std::int32_t>(family);
    if (index < 0 || index >= static_cast<std::int32_t>(names.size()))
        return std::to_string(index);
    return std::string(names[static_cast<std::size_t>(index)]);
}

}  // namespace machine_data
