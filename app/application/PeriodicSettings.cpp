/*
 * Reads task intervals from the configuration and turns them into ticks, falling back to the
 * caller's default.
 */
#include "app/application/PeriodicSettings.h"

#include <charconv>
#include <chrono>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/utils/DurationText.h"

namespace application
{

utils::Ticks readMinutesOrDuration(const utils::ConfigurationManager& configuration, std::string_view path,
                                   utils::Ticks defaultValue)
{
    const std::optional<std::string> text = configuration.findStringAtPath(path);
    if (!text)
        return defaultValue;
    std::int64_t minutes = 0;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, minutes);
    // The whole text must be a number: "30" gives 30 minutes, while "30m" stops before the end and
    // goes on to parseDuration. The upper limit keeps the conversion within 64 bits, and a
    // negative number is also left to parseDuration.
    if (error == std::errc() && last == end && minutes >= 0 && minutes <= 1'000'000'000)
        return std::chrono::duration_cast<utils::Ticks>(std::chrono::minutes(minutes));
    utils::Ticks parsed{};
    if (utils::parseDuration(*text, parsed))
        return parsed;
    return defaultValue;
}

utils::Ticks readHours(const utils::ConfigurationManager& configuration, std::string_view path, int defaultHours)
{
    const int hours = configuration.getIntAtPath(path, defaultHours);
    return std::chrono::duration_cast<utils::Ticks>(std::chrono::hours(hours));
}

}  // namespace application
