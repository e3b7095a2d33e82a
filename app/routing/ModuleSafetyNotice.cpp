#include "app/routing/ModuleSafetyNotice.h"

#include "cloud/modinfo/IModuleInfoCache.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"

namespace application
{

void ModuleSafetyNotice::moduleSafetyChanged(const utils::UniqueModuleIdentifier& module)
{
    if (m_cache)
        m_cache->invalidateModuleSafeFlagTargets(module);
}

void ModuleSafetyNotice::safeFlagsChanged()
{
    // False only while the agents' channel is being set up, which then sends the versions itself.
    m_agents.rulesEvaluationDataChanged();
}

}  // namespace application
