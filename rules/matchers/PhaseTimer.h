#pragma once

#include <chrono>
#include <string_view>

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace vqr
{

// Times one phase of a matcher pass and logs "{name} took {n}us" at Debug level when it ends, also when
// the phase ends by an exception. Nothing is formatted unless Debug lines pass.
class PhaseTimer
{
public:
    PhaseTimer(std::string_view name, IReporting& log, utils::ITimeSource& clock);
    ~PhaseTimer();

    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    std::string_view m_name;
    IReporting& m_log;
    utils::ITimeSource& m_clock;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace vqr
