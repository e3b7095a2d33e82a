#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/handlers/IDurationRecorder.h"
#include "web/handlers/TimingSample.h"

namespace utils
{
class ITimeSource;
}

namespace web
{

// The timing part of a REST handler: each handler method opens a sample named "Class::method" as its
// first step, and the sample reports the call's duration when the method's scope ends.
class HandlerCapabilityTelemetry
{
public:
    static constexpr std::string_view category = "BackEnd/Functions";
    // Count, sum and maximum of the calls.
    static constexpr std::int32_t handlerOutFields = 11;

    HandlerCapabilityTelemetry(IDurationRecorder& recorder, const utils::ITimeSource& time)
        : m_recorder(recorder), m_time(time)
    {
    }

    // A sample of a handler method, for example "FrontendHandler::oneTimeToken".
    TimingSample startTimingSample(std::string name) const
    {
        return startTimingSample(m_recorder, m_time, category, std::move(name), handlerOutFields);
    }

    static TimingSample startTimingSample(IDurationRecorder& recorder, const utils::ITimeSource& time,
                                          std::string_view category, std::string name, std::int32_t outFields)
    {
        return TimingSample(recorder, time, category, std::move(name), outFields);
    }

    static void finishTimingSample(TimingSample& sample) noexcept { sample.finish(); }

private:
    IDurationRecorder& m_recorder;
    const utils::ITimeSource& m_time;
};

}  // namespace web
