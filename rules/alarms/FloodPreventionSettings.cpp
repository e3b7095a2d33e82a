/*
 * Turns configuration values into one settings struct, with a default for each value that is not
 * configured. The scalar values are read first and checked together, and a value out of range
 * throws before any list is read. The forbidden rules and the strategy lists follow only when the
 * exclusion barrier is on. The helpers build the key names, cut durations to whole seconds, and
 * parse the two list forms: comma-separated UUIDs in one value, and numbered keys with one value
 * each.
 */
#include "rules/alarms/FloodPreventionSettings.h"

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/utils/UuidText.h"

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace rules
{
namespace
{

constexpr std::string_view kFloodPreventionSection = "AlarmsFloodPrevention.";
constexpr std::string_view kStrategiesSection = "AutoexclusionStrategiesFP";

// Both parts become std::string first because string views have no operator+. The section constant
// already ends in a dot: "DelayedCheck" gives "AlarmsFloodPrevention.DelayedCheck".
std::string floodPreventionKey(std::string_view key)
{
    return std::string(kFloodPreventionSection) + std::string(key);
}

std::int64_t floodPreventionWholeSeconds(utils::Ticks duration)
{
    // The cast drops the fraction: 1.9 seconds become 1, and half a second becomes 0, which the
    // range check then rejects as a period.
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// Only the 36-character grouped form counts, with nothing around it.
bool floodPreventionIsGroupedUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The dashes stand between groups of 8, 4, 4, 4 and 12 digits, so at offsets 8, 13, 18 and
        // 23; every other place must hold a hex digit.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because isxdigit is undefined for a negative char other than EOF.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// All or nothing: one bad piece throws and no UUID is returned. A space after a comma or a comma
// at the end makes a bad piece, too.
std::vector<boost::uuids::uuid> floodPreventionParseForbidden(const std::string& text)
{
    std::vector<boost::uuids::uuid> uuids;
    std::size_t begin = 0;
    while (true)
    {
        const std::size_t comma = text.find(',', begin);
        // After a trailing comma `begin` equals the text's length, which substr still accepts and
        // answers with an empty piece.
        const std::string_view piece =
            std::string_view(text).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        if (!floodPreventionIsGroupedUuid(piece))
            throw std::runtime_error("Invalid configuration for AutoexclusionForbidden entry");
        uuids.push_back(utils::parseUuid(piece));
        if (comma == std::string::npos)
            return uuids;
        begin = comma + 1;
    }
}

std::vector<std::string> floodPreventionReadList(const utils::ConfigurationManager& configuration,
                                                 std::string_view prefix)
{
    std::vector<std::string> list;
    // Numbers start at 1 and the first missing one ends the list: with 1, 2 and 4 configured, 4 is
    // not read.
    for (int number = 1;; ++number)
    {
        auto value = configuration.findValue(std::string(kStrategiesSection) + "." + std::string(prefix) +
                                             std::to_string(number));
        if (!value)
            return list;
        list.push_back(std::move(*value));
    }
}

}  // namespace

FloodPreventionSettings readFloodPreventionConfig(const utils::ConfigurationManager& configuration)
{
    using utils::Ticks;
    FloodPreventionSettings settings;
    const Ticks hour{utils::kTicksPerHour};

    settings.silentRulesForbidden = configuration.getBoolAtPath(floodPreventionKey("SilentRulesForbidden"), true);
    settings.exclusionBarrierCount = configuration.getIntAtPath(floodPreventionKey("ExclusionBarrierCount"), 12);
    settings.exclusionBarrierPeriodSeconds = floodPreventionWholeSeconds(
        configuration.getDurationAtPath(floodPreventionKey("ExclusionBarrierPeriod"), hour));
    // A cloud server with migrated data leaves automatic exclusions to the cloud.
    const bool cloudMigrated = utils::isCloudServer(&configuration) && utils::isEdrDataMigrated(&configuration);
    // The cloud state only picks the default; a configured value wins in either direction.
    settings.exclusionBarrierEnabled =
        configuration.getBoolAtPath(floodPreventionKey("ExclusionBarrierEnabled"), !cloudMigrated);
    settings.muteBarrierCount = configuration.getIntAtPath(floodPreventionKey("MuteBarrierCount"), 100);
    settings.muteBarrierPeriodSeconds =
        floodPreventionWholeSeconds(configuration.getDurationAtPath(floodPreventionKey("MuteBarrierPeriod"), hour));
    settings.muteBarrierEnabled = configuration.getBoolAtPath(floodPreventionKey("MuteBarrierEnabled"), true);
    settings.globalMuteBarrierCount = configuration.getIntAtPath(floodPreventionKey("GlobalMuteBarrierCount"), 1000);
    settings.globalMuteBarrierPeriodSeconds = floodPreventionWholeSeconds(
        configuration.getDurationAtPath(floodPreventionKey("GlobalMuteBarrierPeriod"), hour));
    settings.globalMuteBarrierEnabled =
        configuration.getBoolAtPath(floodPreventionKey("GlobalMuteBarrierEnabled"), true);
    settings.muteDuration =
        configuration.getDurationAtPath(floodPreventionKey("MuteDuration"), Ticks{utils::kTicksPerDay});
    settings.delayedCheck = configuration.getBoolAtPath(floodPreventionKey("DelayedCheck"), true);
    settings.sampleLimit = configuration.getIntAtPath(floodPreventionKey("SampleLimit"), 1000);
    settings.analysisInfo = configuration.getBoolAtPath(std::string(kStrategiesSection) + ".AnalysisInfo", false);

    // Counts and periods are checked even for a barrier that is switched off, so a zero count
    // there still throws. The mute duration may be exactly one second or exactly 31 days.
    const bool valid = settings.exclusionBarrierCount > 0 && settings.exclusionBarrierPeriodSeconds > 0 &&
                       settings.muteBarrierCount > 0 && settings.muteBarrierPeriodSeconds > 0 &&
                       settings.globalMuteBarrierCount > 0 && settings.globalMuteBarrierPeriodSeconds > 0 &&
                       settings.sampleLimit >= 100 && settings.muteDuration >= Ticks{utils::kTicksPerSecond} &&
                       settings.muteDuration <= Ticks{31 * utils::kTicksPerDay};
    if (!valid)
        throw std::runtime_error("Invalid configuration for alarms flood prevention");

    // With the barrier off the lists stay empty, and a malformed forbidden list goes unnoticed
    // because it is not parsed.
    if (settings.exclusionBarrierEnabled)
    {
        if (const auto forbidden = configuration.findStringAtPath(floodPreventionKey("AutoexclusionForbidden")))
            settings.autoexclusionForbidden = floodPreventionParseForbidden(*forbidden);
        settings.strategies = floodPreventionReadList(configuration, "");
        settings.wmiQueryStrategies = floodPreventionReadList(configuration, "wmiquery_");
        settings.openProcessStrategies = floodPreventionReadList(configuration, "openprocess_");
        settings.dllLoadStrategies = floodPreventionReadList(configuration, "dllload_");
    }
    return settings;
}

}  // namespace rules
