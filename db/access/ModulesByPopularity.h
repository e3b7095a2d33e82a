#pragma once

#include <cstdint>

namespace da
{

// One cell of the dashboard's grid of modules: how many modules the computers of a group ran that fall
// into this network popularity class (1, 2, 4, ..., 2048 computers of the group) and this cloud
// popularity class (0 to 10).
struct ModulesByPopularity
{
    std::uint32_t networkPopularity = 0;
    std::uint32_t repunetPopularity = 0;
    std::uint32_t count = 0;
};

}  // namespace da
