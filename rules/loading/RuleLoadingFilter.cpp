/*
 * Turns the event filter setting into a loading mode and decides from it, rule by rule, whether a
 * rule belongs in the engine. createRuleLoadingFilter validates the setting and builds the filter,
 * shouldLoad compares a rule's action mask and enabled flag with the mode, and modeName gives the
 * same setting a name for logs.
 */
#include "rules/loading/RuleLoadingFilter.h"

#include <stdexcept>

#include "common/config/ConfigurationManager.h"

namespace rules
{

namespace rule_loading_filter_detail
{

constexpr std::uint32_t allEventKinds = 0x7FFF;
constexpr std::uint32_t dropEventOnly = 0x80;
// Same number as storeEventBit but used differently: this one is compared with the whole mask, the
// other is tested as a bit. A mask of 0x1080 has the bit but is not store-only.
constexpr std::uint32_t storeEventOnly = 0x1000;
constexpr std::uint32_t storeEventBit = 0x1000;

std::uint32_t checkedFilterValue(std::uint32_t value)
{
    // Accepts 0 to 0x7FFF and the all-ones value; 0x8000, for example, throws.
    if (value >= 0x8000 && value != 0xFFFFFFFFu)
        throw std::runtime_error("not supported value to initialize event filters!");
    return value;
}

}  // namespace rule_loading_filter_detail

RuleLoadingFilter::RuleLoadingFilter(std::int32_t mode, bool storeEventsForDisabledRules) noexcept
    : m_mode(mode), m_storeEventsForDisabledRules(storeEventsForDisabledRules)
{
}

bool RuleLoadingFilter::shouldLoad(std::uint32_t actions, bool enabled) const
{
    using namespace rule_loading_filter_detail;
    const auto mode = static_cast<std::uint32_t>(m_mode);
    if ((mode & allEventKinds) == allEventKinds)
    {
        if (actions == dropEventOnly)
            return false;
        if (enabled)
            return true;
        // A disabled rule still stores its events when asked to, since nothing else would keep them.
        return m_storeEventsForDisabledRules && (actions & storeEventBit) != 0;
    }
    // A custom mode, such as 0x0003, loads disabled rules as well.
    if (mode != 0)
        return true;
    return actions != storeEventOnly && enabled;
}

std::string_view RuleLoadingFilter::modeName(std::uint32_t filterOutDatabaseEvents)
{
    const auto value = rule_loading_filter_detail::checkedFilterValue(filterOutDatabaseEvents);
    if (value == 0)
        return "full";
    if (value < rule_loading_filter_detail::allEventKinds)
        return "custom";
    return "lightweight";
}

std::unique_ptr<IRuleLoadingFilter> createRuleLoadingFilter(const utils::ConfigurationManager& configuration)
{
    const bool storeForDisabled = configuration.getBoolAtPath("Server.StoreEventsForDisabledRules", true);
    const auto value = rule_loading_filter_detail::checkedFilterValue(
        configuration.getUIntAtPath("Server.filterOutDatabaseEvents", 0));
    // All ones becomes -1 here, and shouldLoad casts it back before masking, so it behaves like
    // 0x7FFF.
    return std::make_unique<RuleLoadingFilter>(static_cast<std::int32_t>(value), storeForDisabled);
}

}  // namespace rules
