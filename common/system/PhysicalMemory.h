#pragma once

#include <cstdint>

namespace machine_data
{

// The machine's physical memory in MiB, rounded as (bytes + 1 MiB) / 1 MiB; 0 when the system does not say.
std::uint64_t readPhysicalMemoryMiB();

// The rounding of `readPhysicalMemoryMiB` for a byte count.
constexpr std::uint64_t physicalMemoryMiB(std::uint64_t bytes) noexcept
{
    return (bytes + 0x100000u) >> 20;
}

}  // namespace machine_data
