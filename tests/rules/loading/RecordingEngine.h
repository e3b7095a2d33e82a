/*
 * Stands in for the real engine in loader tests and remembers each accepted call by database id.
 * Rules and exclusions go through the same acceptance check, and a refused one leaves no record.
 * Attaching then relies on those records, so rules and exclusions have to be added before they are
 * attached.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"
#include "rules/engine/StubEngine.h"
#include "rules/model/RuleId.h"

namespace loadingtest
{

// An engine that keeps what the loader gave it. Like the real one it refuses a "rule" element without a
// "definition", filling the error record, and attaches only exclusions it holds to rules it holds.
class RecordingEngine : public vqtest::StubEngine
{
public:
    // The arguments that came with one accepted rule. The name is copied out of the XML, so it
    // stays readable after the document is gone.
    struct AddedRule
    {
        std::int32_t familyId = 0;
        bool active = false;
        std::optional<rules::RuleActionTypes> actionsOverride;
        std::optional<rules::DiagnosticTask> diagnosticTask;
        rules::ExplainRuleIds explain;
        std::string name;
    };

    bool addRuleNode(rules::RuleMetadata&, const pugi::xml_node& rule, const rules::RuleId& ruleId,
                     const rules::RuleId& ruleFamilyId, const rules::ExplainRuleIds& explain, utils::ErrorInfo& error,
                     bool active, std::optional<rules::RuleActionTypes> actionsOverride,
                     const std::optional<rules::DiagnosticTask>& diagnosticTask,
                     std::optional<rules::EdrActionsConfig>) override
    {
        if (!accepts(rule, error))
            return false;
        // Adding the same id again replaces this record, while the order list gains a second
        // entry.
        rulesAdded[rules::databaseIdOf(ruleId)] = {rules::databaseIdOf(ruleFamilyId),
                                                   active,
                                                   actionsOverride,
                                                   diagnosticTask,
                                                   explain,
                                                   rule.child("description").child_value("name")};
        order.push_back(rules::databaseIdOf(ruleId));
        return true;
    }

    bool addExclusion(rules::RuleMetadata&, const pugi::xml_node& rule, const rules::RuleId& exclusionId,
                      const rules::RuleId& secondId, utils::ErrorInfo& error, bool active) override
    {
        if (!accepts(rule, error))
            return false;
        // Counted rather than flagged, so that an exclusion compiled twice shows up as 2.
        ++exclusionAdds[rules::databaseIdOf(exclusionId)];
        exclusionsActive[rules::databaseIdOf(exclusionId)] = active;
        secondIds.insert(rules::databaseIdOf(secondId));
        return true;
    }

    // Returns false if the rule or one of the exclusions is not held. Once something is missing,
    // nothing further is attached: with 20 held and 21 not, the list {20, 21} attaches 20 and
    // returns false. An empty list succeeds for a held rule.
    bool attachExclusions(const rules::RuleId& ruleId, const std::vector<rules::RuleId>& exclusionIds) override
    {
        const auto id = rules::databaseIdOf(ruleId);
        bool ok = rulesAdded.contains(id);
        for (const auto& exclusion : exclusionIds)
        {
            const auto exclusionId = rules::databaseIdOf(exclusion);
            if (!exclusionAdds.contains(exclusionId))
                ok = false;
            else if (ok)
                attached[id].insert(exclusionId);
        }
        return ok;
    }

    // Fixed, unequal numbers that do not depend on what was added; the loader's log line shows
    // them as "5/7 conditions".
    rules::EngineStatistics getStatistics() const override { return {7, 5}; }

    std::map<std::int32_t, AddedRule> rulesAdded;
    // The map above sorts by id, so the sequence of the calls is kept separately.
    std::vector<std::int32_t> order;
    std::map<std::int32_t, int> exclusionAdds;
    std::map<std::int32_t, bool> exclusionsActive;
    std::set<std::int32_t> secondIds;
    std::map<std::int32_t, std::set<std::int32_t>> attached;

private:
    static bool accepts(const pugi::xml_node& rule, utils::ErrorInfo& error)
    {
        if (rule.child("definition"))
            return true;
        // A fixed offset that tests look for in the log as "position 42".
        error.offset = 42;
        error.messages = rulez::makeLocalizedMessageListWithoutArguments(246);  // "Missing rule definition"
        return false;
    }
};

}  // namespace loadingtest
