/*
 * Turns the text of a setting into a map from action flag to tracking time. Loading reads the
 * setting for the configuration's role, hands it to the parser, and then fills in built-in
 * defaults unless the text set a time for all expiring actions. The parser is strict and throws on
 * the first bad pair, and loading turns such an error into a report plus the defaults, so one bad
 * pair discards the whole setting.
 */
#include "rules/definitions/ActionsExpirations.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/DurationText.h"
#include "rules/model/RuleActions.h"

namespace rulez
{

namespace
{

constexpr std::uint32_t killProcess = 1u << 10;
constexpr std::uint32_t killParentProcess = 1u << 11;

const ActionsExpirations& defaults()
{
    static const ActionsExpirations values{
        {killProcess, utils::Ticks(30 * utils::kTicksPerMinute)},
        {killParentProcess, utils::Ticks(30 * utils::kTicksPerMinute)},
        {rules::actions::expiring, utils::Ticks(utils::kTicksPerHour)},
    };
    return values;
}

std::vector<std::string_view> splitAtCommas(std::string_view text)
{
    // The items are views into the text, which must outlive them.
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start))
    {
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    items.push_back(text.substr(start));
    return items;
}

[[noreturn]] void throwInvalidPair(std::string_view action, std::string_view duration)
{
    throw std::runtime_error(
        fmt::format("Invalid Rule Action Expiration, rule: {}, expiration time: {}", action, duration));
}

}  // namespace

ActionsExpirations parseActionsExpirations(std::string_view text)
{
    const std::vector<std::string_view> items = splitAtCommas(text);
    // The empty text is exempt because it splits into one empty item, an odd count, yet means no
    // pairs.
    if (!text.empty() && items.size() % 2 != 0)
        throw std::runtime_error(fmt::format("Invalid Rules Actions Expirations: {} ", text));
    ActionsExpirations expirations;
    if (text.empty())
        return expirations;
    expirations.reserve(items.size() / 2);
    for (std::size_t i = 0; i < items.size(); i += 2)
    {
        const std::string_view action = items[i];
        const std::string_view durationText = items[i + 1];
        const std::uint32_t flag = parseActionName(action);
        utils::Ticks duration{};
        if (!utils::parseDuration(std::string(durationText), duration))
            throwInvalidPair(action, durationText);
        // A repeated action overwrites its earlier time: KillProcess,1h,KillProcess,2h leaves 2h.
        if ((flag & rules::actions::expiring) != 0)
            expirations[flag] = duration;
        else if (action == "All")
            expirations[rules::actions::expiring] = duration;
        else
            throwInvalidPair(action, durationText);
    }
    return expirations;
}

ActionsExpirations loadActionsExpirations(const utils::ConfigurationManager& configuration, IReporting& reporting)
{
    try
    {
        const std::string text = configuration.getSectionString(
            utils::ConfigurationManager::roleSection(configuration.role()), "ActionsExpirations", "");
        ActionsExpirations expirations = parseActionsExpirations(text);
        // emplace keeps what the setting gave: with KillProcess,2h alone the map holds 2h for that
        // action, 30 minutes for killParentProcess and one hour for the rest. With All,1d nothing
        // is added, as the 30-minute entries would be found before the day meant for all actions.
        if (expirations.find(rules::actions::expiring) == expirations.end())
            for (const auto& [flag, duration] : defaults())
                expirations.emplace(flag, duration);
        return expirations;
    }
    catch (const std::runtime_error& e)
    {
        reporting.logWithException(ReportingLevel::Error, e, "Failed to load Rules Actions Expirations");
        return defaults();
    }
}

}  // namespace rulez
