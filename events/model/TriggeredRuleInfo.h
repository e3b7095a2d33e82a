#pragma once

#include "events/model/RuleDescription.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <optional>

namespace events
{

// The identity of a cloud rule: its definition, then the rule itself.
struct CloudRuleIdentity
{
    boost::uuids::uuid ruleDefinitionUuid{};
    boost::uuids::uuid ruleUuid{};

    bool operator==(const CloudRuleIdentity&) const = default;
};

// Which rule matched.
struct TriggeredRuleInfo
{
    std::int32_t ruleId = -1;  // -1 for a cloud rule or an unknown one
    std::optional<CloudRuleIdentity> cloudRule;
    rules::RuleDescriptionPtr description;  // null for rule actions reported by agents
};

}  // namespace events
