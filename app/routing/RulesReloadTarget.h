#pragma once

#include "web/handlers/IRulesReloadTarget.h"

namespace rules
{
class FloodPreventionHandler;
class IRuleEngineReloader;
class ITargetsForRulesAndExclusionsHandler;
}  // namespace rules

namespace application
{

// Connects the REST handlers' rule reloads to the application's rule engine, its targets cache and
// flood prevention.
class RulesReloadTarget final : public web::IRulesReloadTarget
{
public:
    RulesReloadTarget(rules::ITargetsForRulesAndExclusionsHandler& targets, rules::IRuleEngineReloader& engine,
                      rules::FloodPreventionHandler& floodPrevention)
        : m_targets(targets), m_engine(engine), m_floodPrevention(floodPrevention)
    {
    }

    void reloadTargets() override;
    void markEngineForReload() override;
    void refreshFloodPrevention(const da::DataAreaSupplier<da::IAlarmFloodData>& data, bool full) override;

private:
    rules::ITargetsForRulesAndExclusionsHandler& m_targets;
    rules::IRuleEngineReloader& m_engine;
    rules::FloodPreventionHandler& m_floodPrevention;
};

}  // namespace application
