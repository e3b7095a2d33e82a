#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace web
{

// Where handlers report how long their calls took: the telemetry client, which lives above the web
// library, behind the one operation the handlers need.
class IDurationRecorder
{
public:
    virtual ~IDurationRecorder() = default;

    // One observation of `seconds` under `name` in `category`; outFields selects the statistics the
    // report shows (bits: 1 count, 2 sum, 4 minimum, 8 maximum, 16 mean). Safe from any thread.
    virtual void addDurationSample(std::string_view category, std::string name, double seconds,
                                   std::int32_t outFields) = 0;
};

}  // namespace web
