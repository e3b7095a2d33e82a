#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"

namespace korvan::quillet::incident_management::v2
{
class EdrRule;
class EdrRuleScope;
}  // namespace korvan::quillet::incident_management::v2

namespace vq::server::connect_integration
{

// The severity level of the connect API for a rule's score: 1-20 diagnostic, 21-39 informational, 40-55
// low, 56-69 medium, 70-100 high, every other score unspecified.
int severityLevelFromScore(std::int64_t score) noexcept;

// The scores a severity level of a list request stands for: greater than lower, at most upper; nothing
// for a level without a range (unspecified included), which lists every severity.
struct SeverityRange
{
    std::int32_t lower = 0;
    std::int32_t upper = 0;
};
std::optional<SeverityRange> severityRangeOfLevel(int level) noexcept;

// One rule of the public API's list reply. JsonParserError when a required member is missing or of the
// wrong kind ("enabled" must be true or false).
void edrRuleFromJson(const utils::JsonValuePtr& entry, korvan::quillet::incident_management::v2::EdrRule& rule);

// The rules of a list reply in order, and the largest rule family id among them (-1 for none).
struct RuleListPage
{
    std::vector<korvan::quillet::incident_management::v2::EdrRule> rules;
    std::int64_t lastFamilyId = -1;
};
RuleListPage edrRulesFromListReply(const utils::JsonValuePtr& reply);

// The write body of a rule: {"body": xml} and, when there are scopes, "targetUuids" with each scope's
// device or group UUID.
std::string makeRuleBodyJson(const std::string& xml,
                             const std::vector<const korvan::quillet::incident_management::v2::EdrRuleScope*>& scopes);

}  // namespace vq::server::connect_integration
