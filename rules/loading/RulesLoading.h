#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rules/engine/IEngine.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace da
{
class IStoredRulesData;
}  // namespace da

namespace pugi
{
class xml_document;
}

namespace rules
{

using ExclusionsByRule = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;
// Sees each rule and exclusion document that went into the engine.
using RuleDocumentCallback = std::function<void(const pugi::xml_document&)>;

// Fills the engine with the active rules that the loading filter lets through, and the exclusions of the
// enabled ones. Returns the number of rules added. std::runtime_error when Server.filterOutDatabaseEvents
// has a value no loading mode has; then nothing is loaded. The time source measures the loading for the
// debug log.
std::uint64_t loadActiveRules(IReporting& reporting, da::IStoredRulesData& dataAccess,
                              const utils::ConfigurationManager& configuration, IEngine& engine,
                              utils::ITimeSource& time);

// The ids of the exclusions linked to each rule; rules without any are left out.
ExclusionsByRule loadRuleExclusions(IReporting& reporting, da::IStoredRulesData& dataAccess,
                                    const std::vector<std::int32_t>& ruleIds);

// The GUIDs of Server.Explain, a comma-separated list; reading stops at the first entry that is no GUID.
ExplainRuleIds readExplainRuleIds(IReporting& reporting, const utils::ConfigurationManager* configuration);

// Adds the rules, then every exclusion named in exclusionsByRule once, then attaches the exclusions to
// their rules. A rule or exclusion that cannot be read or compiled is logged and left out; the others
// load. Without a configuration there is no detect-only mode and nothing is explained. The time source
// measures the loading for the debug log. Returns the number of rules added.
std::uint64_t loadRules(IReporting& reporting, da::IStoredRulesData& dataAccess,
                        const utils::ConfigurationManager* configuration, IEngine& engine, utils::ITimeSource& time,
                        const std::vector<std::int32_t>& ruleIds, const std::unordered_set<std::int32_t>& enabledIds,
                        const ExclusionsByRule& exclusionsByRule, const RuleDocumentCallback& onDocument);

// Throws std::runtime_error with message() when ok is false; the message is only built then.
template <typename Message>
void throwOnFalse(bool ok, Message&& message)
{
    if (!ok)
        throw std::runtime_error(std::forward<Message>(message)());
}

}  // namespace rules
