/*
 * Forwards engine calls to the held engine while holding m_engineMutex, so that reset cannot
 * destroy the engine in the middle of a call from another thread. The wrapper starts without an
 * engine, and reset installs or replaces it. Listeners live under a mutex of their own and are
 * called after both mutexes have been released by reset, which lets them call back into the
 * wrapper or wait for other threads that use it.
 */
#include "rules/engine/RuleEngineSyncWrapper.h"

#include <exception>
#include <utility>

#include <pugixml.hpp>

#include "common/reporting/IReporting.h"
#include "rules/engine/IRuleEvaluator.h"

namespace rules
{

RuleEngineSyncWrapper::RuleEngineSyncWrapper(IReporting& reporting) : m_reporting(reporting) {}

RuleEngineSyncWrapper::~RuleEngineSyncWrapper() = default;

bool RuleEngineSyncWrapper::validateDefinition(RuleMetadata& metadata, const pugi::xml_node& rule,
                                               utils::ErrorInfo& error)
{
    std::lock_guard lock(m_engineMutex);
    // Without an engine the && stops here: the answer is false and `error` is left as the caller
    // passed it, so false does not imply a filled-in error.
    return m_engine && m_engine->validateDefinition(metadata, rule, error);
}

bool RuleEngineSyncWrapper::validateDefinitionWithDefaultContext(const pugi::xml_node& definition,
                                                                 utils::ErrorInfo& error)
{
    std::lock_guard lock(m_engineMutex);
    return m_engine && m_engine->validateDefinitionWithDefaultContext(definition, error);
}

bool RuleEngineSyncWrapper::addRule(RuleMetadata& metadata, const pugi::xml_node& rule, utils::ErrorInfo& error,
                                    bool active, std::optional<RuleActionTypes> actionsOverride,
                                    const std::optional<DiagnosticTask>& diagnosticTask,
                                    std::optional<EdrActionsConfig> actionsConfig)
{
    std::lock_guard lock(m_engineMutex);
    return m_engine &&
           m_engine->addRule(metadata, rule, error, active, actionsOverride, diagnosticTask, std::move(actionsConfig));
}

bool RuleEngineSyncWrapper::addRuleNode(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& ruleId,
                                        const RuleId& ruleFamilyId, const ExplainRuleIds& explain,
                                        utils::ErrorInfo& error, bool active,
                                        std::optional<RuleActionTypes> actionsOverride,
                                        const std::optional<DiagnosticTask>& diagnosticTask,
                                        std::optional<EdrActionsConfig> actionsConfig)
{
    std::lock_guard lock(m_engineMutex);
    return m_engine && m_engine->addRuleNode(metadata, rule, ruleId, ruleFamilyId, explain, error, active,
                                             actionsOverride, diagnosticTask, std::move(actionsConfig));
}

bool RuleEngineSyncWrapper::addExclusion(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& exclusionId,
                                         const RuleId& secondId, utils::ErrorInfo& error, bool active)
{
    std::lock_guard lock(m_engineMutex);
    return m_engine && m_engine->addExclusion(metadata, rule, exclusionId, secondId, error, active);
}

bool RuleEngineSyncWrapper::attachExclusions(const RuleId& ruleId, const std::vector<RuleId>& exclusionIds)
{
    std::lock_guard lock(m_engineMutex);
    return m_engine && m_engine->attachExclusions(ruleId, exclusionIds);
}

// The mutex covers the creation alone. The evaluator is used afterwards without it and is not
// exchanged by a later reset; an owner that wants the new rules has to create another, for which
// the reset listeners give the signal.
std::unique_ptr<IRuleEvaluator> RuleEngineSyncWrapper::createEvaluator(groups::INodePtr computer, std::int32_t targetOs,
                                                                       events::IEventsConsumer& consumer)
{
    std::lock_guard lock(m_engineMutex);
    if (!m_engine)
        return nullptr;
    return m_engine->createEvaluator(std::move(computer), targetOs, consumer);
}

std::unique_ptr<IRuleEvaluator>
RuleEngineSyncWrapper::createEvaluatorWithTargets(ITargetsForRulesAndExclusionsHandler& targets,
                                                  groups::INodePtr computer, std::int32_t targetOs,
                                                  events::IEventsConsumer& consumer)
{
    std::lock_guard lock(m_engineMutex);
    if (!m_engine)
        return nullptr;
    return m_engine->createEvaluatorWithTargets(targets, std::move(computer), targetOs, consumer);
}

// The callback runs under the engine mutex, so a slow one holds up the other threads' engine
// calls. Since the mutex is recursive, it would not stop a callback from calling reset, which
// would destroy the engine being walked; callbacks must not do that.
void RuleEngineSyncWrapper::forEachPropertiesProvider(
    const std::function<void(const IPropertiesProvider&)>& callback) const
{
    std::lock_guard lock(m_engineMutex);
    if (m_engine)
        m_engine->forEachPropertiesProvider(callback);
}

EngineStatistics RuleEngineSyncWrapper::getStatistics() const
{
    std::lock_guard lock(m_engineMutex);
    return m_engine ? m_engine->getStatistics() : EngineStatistics{};
}

RuleSqlBuild RuleEngineSyncWrapper::buildSqlStatements(ISqlTranslationContext& context)
{
    std::lock_guard lock(m_engineMutex);
    return m_engine ? m_engine->buildSqlStatements(context) : RuleSqlBuild{};
}

// The answer may be outdated as soon as the mutex is released; the forwarding calls therefore test
// m_engine again under their own lock.
bool RuleEngineSyncWrapper::hasEngine() const
{
    std::lock_guard lock(m_engineMutex);
    return m_engine != nullptr;
}

// A null engine is accepted: it leaves the wrapper empty, and the listeners are told all the same.
void RuleEngineSyncWrapper::reset(std::unique_ptr<IEngine> engine)
{
    {
        std::lock_guard lock(m_engineMutex);
        // The new engine is in place before the old one's destructor runs, and that destructor
        // still runs under the mutex.
        std::exchange(m_engine, std::move(engine)).reset();  // nobody is inside the old engine now
    }
    // Works on a copy so that m_listenerMutex is free during the calls and a listener may register
    // another one without disturbing the loop. One added after the copy is not told of this
    // replacement.
    std::vector<std::weak_ptr<RuleEngineWrapperResetListener>> listeners;
    {
        std::lock_guard lock(m_listenerMutex);
        listeners = m_listeners;
    }
    for (const auto& weak : listeners)
    {
        // The shared pointer keeps the listener alive until its call returns. Expired listeners
        // are skipped but stay in m_listeners.
        const auto listener = weak.lock();
        if (!listener)
            continue;
        try
        {
            listener->onEngineReplaced();
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "Rule engine reset listener failed");
        }
        catch (...)
        {
            m_reporting.error("Rule engine reset listener failed");
        }
    }
}

// Holds the listener weakly, so registering does not prolong its life. Duplicates are not
// filtered: a listener added twice is called twice per replacement.
void RuleEngineSyncWrapper::addResetListener(const std::weak_ptr<RuleEngineWrapperResetListener>& listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.push_back(listener);
}

// The reference is good for the duration of `work` only, since a later reset destroys the engine.
// An exception from `work` reaches the caller, with the mutex released on the way.
bool RuleEngineSyncWrapper::withEngine(const std::function<void(IEngine&)>& work) const
{
    std::lock_guard lock(m_engineMutex);
    if (!m_engine)
        return false;
    work(*m_engine);
    return true;
}

}  // namespace rules
