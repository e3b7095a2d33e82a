#include "app/routing/TagsChangeNotice.h"

#include "agents/control/ComputerInfoHandler.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"

namespace application
{

void TagsChangeNotice::executableTagsChanged()
{
    // False only while the agents' channel is being set up, which then sends the versions itself.
    m_agents.rulesEvaluationDataChanged();
}

void TagsChangeNotice::computerTagsChanged(const std::vector<int>& computerIds)
{
    // The update runs later on the handler's own executor; the request does not wait for it.
    if (m_computerInfo && !computerIds.empty())
        m_computerInfo->triggerUpdate(computerIds);
}

}  // namespace application
