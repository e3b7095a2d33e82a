/*
 * Gives the engine interface a body with no rules behind it. Validating, adding and attaching
 * answer false, asking for an evaluator gives a null pointer, and walking the properties providers
 * ends without a single callback. The methods leave their arguments unread and unchanged and share
 * no state, so they can be called in any order.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"

namespace vqtest
{

// An engine that compiles nothing and holds nothing, for tests of what holds or loads engines.
class StubEngine : public rules::IEngine
{
public:
    // The false comes with the metadata and the error info left as the caller passed them, so a
    // test cannot expect an error text from here.
    bool validateDefinition(rules::RuleMetadata&, const pugi::xml_node&, utils::ErrorInfo&) override { return false; }
    bool validateDefinitionWithDefaultContext(const pugi::xml_node&, utils::ErrorInfo&) override { return false; }
    bool addRule(rules::RuleMetadata&, const pugi::xml_node&, utils::ErrorInfo&, bool,
                 std::optional<rules::RuleActionTypes>, const std::optional<rules::DiagnosticTask>&,
                 std::optional<rules::EdrActionsConfig>) override
    {
        return false;
    }
    bool addRuleNode(rules::RuleMetadata&, const pugi::xml_node&, const rules::RuleId&, const rules::RuleId&,
                     const rules::ExplainRuleIds&, utils::ErrorInfo&, bool, std::optional<rules::RuleActionTypes>,
                     const std::optional<rules::DiagnosticTask>&, std::optional<rules::EdrActionsConfig>) override
    {
        return false;
    }
    bool addExclusion(rules::RuleMetadata&, const pugi::xml_node&, const rules::RuleId&, const rules::RuleId&,
                      utils::ErrorInfo&, bool) override
    {
        return false;
    }
    bool attachExclusions(const rules::RuleId&, const std::vector<rules::RuleId>&) override { return false; }
    std::unique_ptr<rules::IRuleEvaluator> createEvaluator(groups::INodePtr, std::int32_t,
                                                           events::IEventsConsumer&) override
    {
        // Code under test that asks for an evaluator gets null and must check the pointer before
        // using it.
        return nullptr;
    }
    std::unique_ptr<rules::IRuleEvaluator> createEvaluatorWithTargets(rules::ITargetsForRulesAndExclusionsHandler&,
                                                                      groups::INodePtr, std::int32_t,
                                                                      events::IEventsConsumer&) override
    {
        return nullptr;
    }
    void forEachPropertiesProvider(const std::function<void(const rules::IPropertiesProvider&)>&) const override {}
    // The braces value-initialise the statistics, so repeated calls give equal results.
    rules::EngineStatistics getStatistics() const override { return {}; }
};

}  // namespace vqtest
