#pragma once

#include "common/utils/ITimeSource.h"

namespace utils
{

// The system's clocks: std::chrono's system and steady clocks and condition variable waits.
class SystemTimeSource : public ITimeSource
{
public:
    TimePoint now() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
              std::optional<std::chrono::milliseconds> timeout) override;
};

}  // namespace utils
