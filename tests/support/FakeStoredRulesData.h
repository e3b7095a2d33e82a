/*
 * Gives tests the reading side of the stored rules: rule states, bodies, exclusions and counts,
 * with no operation that takes data to store. Each override ignores its arguments and asks the
 * script under its own name, so the test decides the results beforehand. The names match those
 * FakeRulesContentData uses for the same operations, but the two classes hold separate scripts, so
 * an answer set on one is not seen by the other.
 */
#pragma once

#include "db/access/IStoredRulesData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeStoredRulesData : public da::IStoredRulesData
{
public:
    std::vector<da::RuleStatusAndFlags> getInternalRulesStatus() override
    {
        return script.call<std::vector<da::RuleStatusAndFlags>>("getInternalRulesStatus");
    }
    std::vector<da::RuleStatusAndFlags> getActiveRulesStatus() override
    {
        return script.call<std::vector<da::RuleStatusAndFlags>>("getActiveRulesStatus");
    }
    std::optional<da::RuleStatusAndFlags> getRuleStatus(int) override
    {
        return script.call<std::optional<da::RuleStatusAndFlags>>("getRuleStatus");
    }
    // Nothing is reported through the first argument, and the guid is not compared with anything;
    // a match exists only if the test scripts one.
    std::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting&, const boost::uuids::uuid&) override
    {
        return script.call<std::optional<sql_common::RuleIds>>("findRuleIdWhereGuid");
    }
    std::optional<std::string> getRuleBody(int) override
    {
        return script.call<std::optional<std::string>>("getRuleBody");
    }
    std::optional<da::RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int) override
    {
        return script.call<std::optional<da::RuleInfoForRulesEngine>>("getRuleInfoForRulesEngine");
    }
    std::vector<int> getExclusionsIdsForRule(int) override
    {
        return script.call<std::vector<int>>("getExclusionsIdsForRule");
    }
    std::optional<da::RuleDiagnosticTask> getDiagnosticTaskByRule(int) override
    {
        return script.call<std::optional<da::RuleDiagnosticTask>>("getDiagnosticTaskByRule");
    }
    // Both values of the flag lead to the same script call, so the scripted pairs must already
    // suit the one being tested.
    std::vector<std::pair<da::Exclusion, std::string>> getExclusionsForRule(int, bool) override
    {
        return script.call<std::vector<std::pair<da::Exclusion, std::string>>>("getExclusionsForRule");
    }
    std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>&) override
    {
        return script.call<std::unordered_set<int>>("getAllRulesIdsFromFamilyIds");
    }
    // Independent of the status lists above: scripting two new rules there does not make this
    // count 2.
    std::int64_t getNewOrUpdatedRulesCount() override { return script.call<std::int64_t>("getNewOrUpdatedRulesCount"); }
    std::int64_t getNewOrUpdatedExclusionsCount() override
    {
        return script.call<std::int64_t>("getNewOrUpdatedExclusionsCount");
    }
    std::vector<ExclusionState> getInternalExclusionsStates() override
    {
        return script.call<std::vector<ExclusionState>>("getInternalExclusionsStates");
    }
    std::vector<int> getDuplicatedInternalExclusions() override
    {
        return script.call<std::vector<int>>("getDuplicatedInternalExclusions");
    }
    std::vector<int> getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<int>>("getRuleFamilyIdsForExclusion");
    }
    // An empty optional, also the result when nothing is scripted, lets a test reach the caller's
    // path for an exclusion that is not found.
    std::optional<da::StoredExclusion> getExclusion(int) override
    {
        return script.call<std::optional<da::StoredExclusion>>("getExclusion");
    }

    // Open to the test, which fills it before the calls and looks at it after them.
    FakeDataScript script;
};

}  // namespace vqtest
