#include "app/routing/DiagnosticTasksChangeNotice.h"

#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"

namespace application
{

void DiagnosticTasksChangeNotice::diagnosticTasksChanged()
{
    // False only while the agents' channel is being set up, which then sends the versions itself.
    m_agents.rulesEvaluationDataChanged();
    if (m_rules)
        m_rules->reloadRulesAndExclusions(false, false);
}

}  // namespace application
