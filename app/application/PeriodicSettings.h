#pragma once

#include <string_view>

#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
}

namespace application
{

// A task interval kept in minutes by older configurations: a plain number counts minutes, a number with a
// unit is a duration; anything else, or no value, gives the default.
utils::Ticks readMinutesOrDuration(const utils::ConfigurationManager& configuration, std::string_view path,
                                   utils::Ticks defaultValue);

// An interval kept as a whole number of hours; a missing or unusable value gives the default.
utils::Ticks readHours(const utils::ConfigurationManager& configuration, std::string_view path, int defaultHours);

}  // namespace application
