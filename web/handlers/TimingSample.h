#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/handlers/IDurationRecorder.h"

namespace utils
{
class ITimeSource;
}

namespace web
{

// Times one handler call: started when made, recorded exactly once when finished or destroyed, so a
// call that leaves by an exception is timed too. Belongs to the calling thread; a moved-from sample
// records nothing.
class TimingSample
{
public:
    TimingSample(IDurationRecorder& recorder, const utils::ITimeSource& time, std::string_view category,
                 std::string name, std::int32_t outFields);
    ~TimingSample();

    TimingSample(TimingSample&& other) noexcept;
    TimingSample(const TimingSample&) = delete;
    TimingSample& operator=(const TimingSample&) = delete;
    TimingSample& operator=(TimingSample&&) = delete;

    // Records the time since the start if nothing was recorded yet. A failure of the recorder is
    // swallowed: timing never changes a handler's outcome.
    void finish() noexcept;

    bool isActive() const noexcept { return m_active; }
    const std::string& name() const noexcept { return m_name; }

private:
    IDurationRecorder& m_recorder;
    const utils::ITimeSource& m_time;
    std::chrono::steady_clock::time_point m_start;
    std::string_view m_category;
    std::string m_name;
    std::int32_t m_outFields;
    bool m_active = true;
};

}  // namespace web
