#include "console/sync/SyncSettings.h"

#include <charconv>
#include <limits>

#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/utils/DurationText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"

namespace console_sync
{

namespace
{

std::string serverPath(std::string_view key)
{
    return "Server." + std::string(key);
}

std::optional<std::int64_t> parseWholeNumber(const std::string& text)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || rest != end || value < 0)
        return std::nullopt;
    return value;
}

}  // namespace

utils::Ticks readDuration(const utils::ConfigurationManager& configuration, std::string_view path,
                          utils::Ticks defaultValue, std::optional<utils::Ticks> bareUnit)
{
    const std::optional<std::string> text = configuration.findStringAtPath(path);
    if (!text)
        return defaultValue;
    utils::Ticks parsed{};
    if (utils::parseDuration(*text, parsed))
        return parsed;
    if (bareUnit)
    {
        const auto number = parseWholeNumber(*text);
        if (number && *number <= std::numeric_limits<std::int64_t>::max() / bareUnit->count())
            return *number * *bareUnit;
    }
    return defaultValue;
}

std::int64_t readServerInt64(const utils::ConfigurationManager& configuration, std::string_view key,
                             std::int64_t defaultValue)
{
    return configuration.getInt64AtPath(serverPath(key), defaultValue);
}

boost::uuids::uuid readServerUuid(const utils::ConfigurationManager& configuration, std::string_view key)
{
    const std::optional<std::string> text = configuration.findStringAtPath(serverPath(key));
    if (!text)
        return {};
    return utils::tryParseUuid(*text, true).value_or(boost::uuids::uuid{});
}

bool writeServerValue(utils::ConfigurationManager& configuration, std::string_view key, const std::string& value)
{
    utils::ConfigurationUnit* policy = configuration.policyUnit();
    return policy != nullptr && policy->setValue(serverPath(key), std::string_view(value));
}

void removeServerValue(utils::ConfigurationManager& configuration, std::string_view key)
{
    if (configuration.policyUnit() != nullptr)
        configuration.removeValue(serverPath(key));
}

SecondsAndMilliseconds splitDuration(utils::Ticks duration)
{
    const std::int64_t milliseconds = duration.count() / utils::kTicksPerMillisecond;
    return {milliseconds / 1000, milliseconds % 1000};
}

utils::Ticks elapsedSince(const utils::ITimeSource& time, std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<utils::Ticks>(time.steadyNow() - start);
}

}  // namespace console_sync
