#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "rules/loading/IRuleLoadingFilter.h"

namespace utils
{
class ConfigurationManager;
}

namespace rules
{

// Decides by the loading mode that Server.filterOutDatabaseEvents (the mask of event kinds the database
// does not keep) gives: "full" keeps every event, so rules that only store events are pointless;
// "lightweight" keeps none, so rules that only drop events are; "custom" loads everything.
class RuleLoadingFilter final : public IRuleLoadingFilter
{
public:
    RuleLoadingFilter(std::int32_t mode, bool storeEventsForDisabledRules) noexcept;

    bool shouldLoad(std::uint32_t actions, bool enabled) const override;

    // The mode's name for a setting value; std::runtime_error for a value no mode has.
    static std::string_view modeName(std::uint32_t filterOutDatabaseEvents);

private:
    std::int32_t m_mode;
    bool m_storeEventsForDisabledRules;
};

// From Server.filterOutDatabaseEvents and Server.StoreEventsForDisabledRules; std::runtime_error for a
// filter value no mode has.
std::unique_ptr<IRuleLoadingFilter> createRuleLoadingFilter(const utils::ConfigurationManager& configuration);

}  // namespace rules
