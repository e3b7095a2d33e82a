/*
 * Keeps one broadcast job registered with the control channel and clears cached tags when
 * computers change. setControlHandler must come first, since until then submit finds no channel
 * and returns false.
 */
#include "agents/control/ComputerInfoHandler.h"

#include "agents/control/ComputerInfoJob.h"
#include "agents/control/IControlHandler.h"

using events::IComputerGroupsLookup;

namespace control_channel
{

ComputerInfoHandler::ComputerInfoHandler(IReporting& reporting, const IComputerGroupsLookup* groups)
    : m_reporting(reporting), m_groups(groups), m_tags(reporting, groups)
{
}

void ComputerInfoHandler::setControlHandler(std::weak_ptr<IControlHandler> controlHandler)
{
    // Stored before submit, which reaches the channel through this member.
    m_controlHandler = std::move(controlHandler);
    submit();
    if (const auto handler = m_controlHandler.lock())
        handler->addHousekeepingCallback([this] { m_tags.evictIdle(); });
}

bool ComputerInfoHandler::submit()
{
    const auto handler = m_controlHandler.lock();
    if (!handler)
        return false;
    // Broadcast jobs are stored by name, so submitting again replaces the earlier job instead of
    // adding a second one.
    handler->submitJob(IControlHandler::allComputers, jobName, ComputerInfoJob(m_reporting, m_groups, &m_tags));
    return true;
}

bool ComputerInfoHandler::triggerUpdate(const std::vector<int>& computerIds)
{
    if (const auto handler = m_controlHandler.lock(); handler && !computerIds.empty())
    {
        // Through the strand, before the new job: the stale tags are gone when it is offered.
        handler->post([this, computerIds] {
            for (const int id : computerIds)
                m_tags.remove(id);
        });
    }
    // Runs for an empty list too: no tags are dropped, but waiting computers are offered the job
    // again.
    return submit();
}

}  // namespace control_channel
