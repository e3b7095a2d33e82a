#pragma once

#include <cstdint>

namespace da
{

// The per-kind event counters the settings page shows.
struct EventTypeCounters
{
    std::uint64_t filesystem = 0;
    std::uint64_t registry = 0;
    std::uint64_t tcp = 0;
    std::uint64_t http = 0;
    std::uint64_t dns = 0;
    std::uint64_t codeInjection = 0;
    std::uint64_t openProcess = 0;
    std::uint64_t userActivity = 0;
    std::uint64_t amsi = 0;
    std::uint64_t wmi = 0;
    std::uint64_t dllLoad = 0;
    std::uint64_t moduleDrop = 0;
    std::uint64_t driver = 0;
    std::uint64_t systemApiCall = 0;
    std::uint64_t behavioral = 0;
};

}  // namespace da
