#pragma once

#include <cstdint>

#include "common/utils/ITimeSource.h"

namespace utils
{

// Stores the duration of its scope, in ticks, into the target when the scope ends.
class ElapsedTicksGuard
{
public:
    ElapsedTicksGuard(std::int64_t* target, const ITimeSource& timeSource)
        : m_target(target), m_timeSource(timeSource), m_start(m_timeSource.now().time_since_epoch().count())
    {
    }
    ~ElapsedTicksGuard()
    {
        if (m_target)
            *m_target = m_timeSource.now().time_since_epoch().count() - m_start;
    }
    ElapsedTicksGuard(const ElapsedTicksGuard&) = delete;
    ElapsedTicksGuard& operator=(const ElapsedTicksGuard&) = delete;

private:
    std::int64_t* m_target;
    const ITimeSource& m_timeSource;
    std::int64_t m_start;
};

}  // namespace utils
