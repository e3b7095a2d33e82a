#include "app/routing/RulesReloadTarget.h"

#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"

namespace application
{

// The results are not looked at: a failed reload leaves the previous state in use, and each of these
// logs its own failures.
void RulesReloadTarget::reloadTargets()
{
    m_targets.reload();
}

void RulesReloadTarget::markEngineForReload()
{
    m_engine.markForReload();
}

void RulesReloadTarget::refreshFloodPrevention(const da::DataAreaSupplier<da::IAlarmFloodData>& data, bool full)
{
    m_floodPrevention.refresh(data, full);
}

}  // namespace application
