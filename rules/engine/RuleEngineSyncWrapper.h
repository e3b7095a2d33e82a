#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "rules/engine/IRuleEngineWrapper.h"

class IReporting;

namespace rules
{

// Holds the shared engine under a mutex so that it can be replaced while others use it, and tells the
// reset listeners after every replacement. Every engine call runs under the engine mutex; without an
// engine the calls answer false, nothing or zero.
class RuleEngineSyncWrapper : public IRuleEngineWrapper
{
public:
    explicit RuleEngineSyncWrapper(IReporting& reporting);
    ~RuleEngineSyncWrapper() override;
    RuleEngineSyncWrapper(const RuleEngineSyncWrapper&) = delete;
    RuleEngineSyncWrapper& operator=(const RuleEngineSyncWrapper&) = delete;

    bool validateDefinition(RuleMetadata& metadata, const pugi::xml_node& rule, utils::ErrorInfo& error) override;
    bool validateDefinitionWithDefaultContext(const pugi::xml_node& definition, utils::ErrorInfo& error) override;
    bool addRule(RuleMetadata& metadata, const pugi::xml_node& rule, utils::ErrorInfo& error, bool active,
                 std::optional<RuleActionTypes> actionsOverride, const std::optional<DiagnosticTask>& diagnosticTask,
                 std::optional<EdrActionsConfig> actionsConfig) override;
    bool addRuleNode(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& ruleId,
                     const RuleId& ruleFamilyId, const ExplainRuleIds& explain, utils::ErrorInfo& error, bool active,
                     std::optional<RuleActionTypes> actionsOverride,
                     const std::optional<DiagnosticTask>& diagnosticTask,
                     std::optional<EdrActionsConfig> actionsConfig) override;
    bool addExclusion(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& exclusionId,
                      const RuleId& secondId, utils::ErrorInfo& error, bool active) override;
    bool attachExclusions(const RuleId& ruleId, const std::vector<RuleId>& exclusionIds) override;
    std::unique_ptr<IRuleEvaluator> createEvaluator(groups::INodePtr computer, std::int32_t targetOs,
                                                    events::IEventsConsumer& consumer) override;
    std::unique_ptr<IRuleEvaluator> createEvaluatorWithTargets(ITargetsForRulesAndExclusionsHandler& targets,
                                                               groups::INodePtr computer, std::int32_t targetOs,
                                                               events::IEventsConsumer& consumer) override;
    void forEachPropertiesProvider(const std::function<void(const IPropertiesProvider&)>& callback) const override;
    EngineStatistics getStatistics() const override;
    RuleSqlBuild buildSqlStatements(ISqlTranslationContext& context) override;

    bool hasEngine() const override;
    // A listener's exception is logged and the other listeners are still told: the replacement has
    // happened either way, and one listener's failure must not leave the others on the old engine.
    void reset(std::unique_ptr<IEngine> engine) override;
    void addResetListener(const std::weak_ptr<RuleEngineWrapperResetListener>& listener) override;

    // Runs the work with the held engine under the engine mutex; false without an engine.
    bool withEngine(const std::function<void(IEngine&)>& work) const;

protected:
    IReporting& reporting() const noexcept { return m_reporting; }

private:
    IReporting& m_reporting;
    // Recursive: a provider callback or a wrapper-aware engine may call back into the wrapper.
    mutable std::recursive_mutex m_engineMutex;
    std::unique_ptr<IEngine> m_engine;
    std::recursive_mutex m_listenerMutex;
    std::vector<std::weak_ptr<RuleEngineWrapperResetListener>> m_listeners;
};

}  // namespace rules
