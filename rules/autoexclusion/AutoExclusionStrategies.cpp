/*
 * Turns the text settings of automatic exclusion strategies into strategy objects, and a strategy
 * back into text for display. Each setting is split at commas into property names and an optional
 * threshold pair, and the number of properties found decides which strategy class is built. A
 * setting without properties stands for an invalid one all along the path: the parser returns it,
 * the factory answers it with null, and the list builder logs the text and goes on with the next.
 */
#include "rules/autoexclusion/AutoExclusionStrategies.h"

#include <algorithm>
#include <regex>
#include <tuple>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "rules/autoexclusion/MultaryPropertiesStrategy.h"
#include "rules/autoexclusion/UnaryPropertyStrategy.h"

namespace rules
{
namespace
{

// Gives a view into the caller's text, so the result is valid just as long as that text is. Blank
// input gives an empty view.
std::string_view trim(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string asciiLower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

}  // namespace

// Both fractions must start with "." or "0.", so "(0.2/0.9)" and "(.2/.9)" match while "(0/1)" and
// "(0.5/1.0)" do not. Equal values pass. On failure the output pair is left untouched.
bool parseAutoExclusionThresholds(std::string_view text, std::pair<double, double>& thresholds)
{
    // Static, so the pattern is compiled once, on the first call.
    static const std::regex kPair(R"(^\(\s*(0?\.\d+)\s*/\s*(0?\.\d+)\s*\)$)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(text.begin(), text.end(), match, kPair))
        return false;
    const double low = std::stod(match.str(1));
    const double high = std::stod(match.str(2));
    if (high < low)
        return false;
    thresholds = {low, high};
    return true;
}

// "processname,~commandline,(0.3/0.8)" gives both properties, commandline also as optional, low
// 0.3 and high 0.8. The thresholds may stand at any position, and a later pair replaces an earlier
// one.
AutoExclusionStrategySetting parseAutoExclusionStrategySetting(std::string_view text)
{
    AutoExclusionStrategySetting setting;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t comma = text.find(',', start);
        std::string_view token = trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        const bool optional = !token.empty() && token.front() == '~';
        const std::optional<AlarmProperty> property = findAlarmProperty(asciiLower(optional ? token.substr(1) : token));
        std::pair<double, double> thresholds;
        if (property)
        {
            setting.properties.push_back(*property);
            // An optional property is in both lists; describeStrategy relies on this when it looks
            // up each property among the optional ones.
            if (optional)
                setting.optionalProperties.push_back(*property);
        }
        else if (parseAutoExclusionThresholds(token, thresholds))
            std::tie(setting.low, setting.high) = thresholds;
        else
            return {};
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // Thresholds alone, such as "(0.3/0.8)", are invalid too, and the result carries the default
    // 0.2 and 0.9 instead of them.
    if (setting.properties.empty())
        return {};
    return setting;
}

std::unique_ptr<AnalysisStrategy> createAutoExclusionStrategy(const AutoExclusionStrategySetting& setting)
{
    if (setting.properties.empty())
        return nullptr;
    if (setting.properties.size() == 1)
        return std::make_unique<UnaryPropertyStrategy>(setting.properties.front(), setting.low, setting.high,
                                                       setting.optionalProperties);
    return std::make_unique<MultaryPropertiesStrategy>(setting.properties, setting.low, setting.high,
                                                       setting.optionalProperties);
}

AnalysisStrategyList createAutoExclusionStrategies(const std::vector<std::string>& settings, IReporting& reporting)
{
    AnalysisStrategyList strategies;
    for (const std::string& text : settings)
    {
        if (auto strategy = createAutoExclusionStrategy(parseAutoExclusionStrategySetting(text)))
            strategies.push_back(std::move(strategy));
        else
            reporting.error(
                "Invalid configuration for auto-exclusion strategy. Unable to parse: '{}'. Settings ignored", text);
    }
    return strategies;
}

std::string describeStrategy(const AnalysisStrategy& strategy)
{
    std::string names;
    const auto& optional = strategy.optionalProperties();
    for (AlarmProperty property : strategy.properties())
    {
        if (!names.empty())
            names += ',';
        // The optional mark is written back as "~", the same sign the parser reads.
        if (std::find(optional.begin(), optional.end(), property) != optional.end())
            names += fmt::format("~{}", alarmPropertyName(property));
        else
            names += alarmPropertyName(property);
    }
    const auto [low, high] = strategy.thresholds();
    return fmt::format("{} ({}/{})", names, low, high);
}

}  // namespace rules
