#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "db/access/RuleFlags.h"
#include "events/model/RuleDescription.h"
#include "rules/extended/ExtendedIncidentRuleDefinition.h"
#include "rules/model/DiagnosticTask.h"
#include "rules/model/OperationConditionTable.h"
#include "rules/model/RuleId.h"
#include "rules/model/RuleMetadata.h"
#include "rules/model/RuleParameters.h"

namespace rules
{

// A compiled rule or exclusion. The engine builds it once and evaluators share it, read only,
// while they match events.
class Rule
{
public:
    // The action flags of every silent rule, whatever its XML said.
    static constexpr std::uint32_t silentFlags = 4097;

    // The text in a rule's name that asks for its evaluation to be explained.
    static constexpr std::u16string_view explainMark = u"(explain)";

    // Takes over the condition table, leaving the caller's empty. An explain level of 0 means:
    // count the explain marks in the rule's name. forceSilent makes the rule silent without
    // touching its flags.
    Rule(RuleId key, RuleId secondKey, const RuleMetadata& metadata, OperationConditionTable&& conditions,
         std::int32_t explainLevel, bool forceSilent);

    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    const RuleId& key() const noexcept { return m_key; }
    const RuleId& secondKey() const noexcept { return m_secondKey; }
    bool silent() const noexcept { return m_silent; }
    // Bit 0: the definition has a process part; the other bits: the operations' steps.
    std::uint64_t conditionSummary() const noexcept { return m_conditionSummary; }
    const OperationConditionTable& conditions() const noexcept { return m_conditions; }
    da::RuleFlags flags() const noexcept { return m_flags; }
    const ActionParameters& actionParameters() const noexcept { return m_actionParameters; }
    std::int32_t explainLevel() const noexcept { return m_explainLevel; }
    std::int32_t targetOs() const noexcept { return m_targetOs; }
    const std::optional<DiagnosticTask>& explainState() const noexcept { return m_explainState; }
    const vqr::ExtendedIncidentRuleDefinition& extendedDefinition() const noexcept { return m_extendedDefinition; }
    const RuleDescriptionPtr& description() const noexcept { return m_description; }

    // A sequence or threshold rule, completed over stored matches rather than on one event.
    bool isExtendedIncidentRule() const noexcept;

    // The database id of the first key, -1 for a UUID.
    std::int32_t databaseId() const;

    // Both UUIDs (first key, second key) when both keys are UUIDs: the rule came from the cloud
    // rule service and its alarms name it by them.
    std::optional<std::pair<boost::uuids::uuid, boost::uuids::uuid>> cloudIdentity() const;

    // Set by the engine before the rule is shared, when a diagnostic run asked for this rule.
    void setExplainState(std::optional<DiagnosticTask> task) { m_explainState = std::move(task); }

    // The number of explain marks in a name, counted case-sensitively.
    static std::int32_t countExplainMarks(std::u16string_view name) noexcept;

private:
    RuleId m_key;
    RuleId m_secondKey;
    bool m_silent;
    std::uint64_t m_conditionSummary;
    OperationConditionTable m_conditions;
    da::RuleFlags m_flags;
    ActionParameters m_actionParameters;
    std::int32_t m_explainLevel;
    std::int32_t m_targetOs;
    std::optional<DiagnosticTask> m_explainState;
    vqr::ExtendedIncidentRuleDefinition m_extendedDefinition;
    RuleDescriptionPtr m_description;
};

using RulePtr = std::shared_ptr<const Rule>;

}  // namespace rules
