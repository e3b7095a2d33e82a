#pragma once

#include "common/threads/ITimeProvider.h"

namespace utils::steady_time
{

// The real steady clock.
class RealTimeProvider : public ITimeProvider
{
public:
    std::chrono::steady_clock::time_point now() const override;
};

}  // namespace utils::steady_time
