#pragma once

#include <chrono>

namespace utils::steady_time
{

// Source of monotonic time; tests substitute a fake to drive time-dependent code.
class ITimeProvider
{
public:
    virtual ~ITimeProvider() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The given provider when it is not null, else the process-wide real one.
ITimeProvider& providerOrDefault(ITimeProvider* const& provider);

}  // namespace utils::steady_time
