#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace console_sync
{

// A duration setting that older configurations keep as a bare whole number: a number with a unit (d, h, m,
// s, ms, us) is a duration, a bare whole number counts in bareUnit (none: not accepted), anything else or
// no value gives the default.
utils::Ticks readDuration(const utils::ConfigurationManager& configuration, std::string_view path,
                          utils::Ticks defaultValue, std::optional<utils::Ticks> bareUnit);

// Positions the synchronisation keeps between runs in the writable policy unit, section "Server". Reads go
// through the manager's usual order of sources; writes and removals touch the policy unit only and mark the
// key as changed, so that the configuration synchronisation saves it. Without a policy unit a write fails
// (false) and a removal does nothing.
std::int64_t readServerInt64(const utils::ConfigurationManager& configuration, std::string_view key,
                             std::int64_t defaultValue);
// Nil when absent or not a UUID.
boost::uuids::uuid readServerUuid(const utils::ConfigurationManager& configuration, std::string_view key);
bool writeServerValue(utils::ConfigurationManager& configuration, std::string_view key, const std::string& value);
void removeServerValue(utils::ConfigurationManager& configuration, std::string_view key);

// The same text form in every log line of the synchronisation: whole seconds and the remaining milliseconds.
struct SecondsAndMilliseconds
{
    std::int64_t seconds = 0;
    std::int64_t milliseconds = 0;
};
SecondsAndMilliseconds splitDuration(utils::Ticks duration);

// Time spent since `start`, a reading of the steady clock of `time`, for the duration lines of the logs.
utils::Ticks elapsedSince(const utils::ITimeSource& time, std::chrono::steady_clock::time_point start);

}  // namespace console_sync
