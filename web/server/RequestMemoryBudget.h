#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/reporting/LogRateLimiter.h"

namespace utils
{
class ITimeSource;
}

namespace web
{

// The memory that the bodies still coming in on one listener's connections may hold together. A
// connection takes from it before its body buffer grows and gives back when the body is whole or the
// connection ends, so clients that announce large bodies and trickle them in cannot make the listener
// hold more than the limit. Thread-safe.
class RequestMemoryBudget
{
public:
    // `time` paces the refusal reports and must outlive the budget.
    RequestMemoryBudget(std::uint64_t limit, utils::ITimeSource& time)
        : m_limit(limit), m_refusals(time, std::chrono::minutes(1))
    {
    }

    // True, and the bytes counted, when they fit under the limit; false and nothing counted otherwise.
    bool tryTake(std::uint64_t bytes) noexcept;
    void giveBack(std::uint64_t bytes) noexcept;

    std::uint64_t used() const noexcept { return m_used.load(); }
    std::uint64_t limit() const noexcept { return m_limit; }

    // Refusals come in floods when the limit is reached: one report a minute, with the count of the
    // refusals in between.
    bool shouldReportRefusal(std::uint64_t& suppressed) { return m_refusals.allow(suppressed); }

private:
    const std::uint64_t m_limit;
    std::atomic<std::uint64_t> m_used{0};
    utils::LogRateLimiter m_refusals;
};

}  // namespace web
