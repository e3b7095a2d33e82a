#pragma once

#include <memory>
#include <vector>

#include "agents/control/ComputerTagsCache.h"

namespace control_channel
{
class IControlHandler;
}  // namespace control_channel
class IReporting;

namespace events
{
class IComputerGroupsLookup;
}  // namespace events

namespace control_channel
{

// Keeps the agents' "computerInfo" job and the tag cache it reads: computers whose groups or tags changed
// lose their cached tags before the job is offered again. The control channel is held weakly and checked
// before every use; the application owns this object through a shared pointer.
class ComputerInfoHandler
{
public:
    static constexpr const char* jobName = "computerInfo";

    ComputerInfoHandler(IReporting& reporting, const events::IComputerGroupsLookup* groups);

    // Called once by the agents' route set-up: submits the job and has idle tags evicted every
    // housekeeping period.
    void setControlHandler(std::weak_ptr<IControlHandler> controlHandler);
    // Called when computers' groups or tags change. True while the control channel exists.
    bool triggerUpdate(const std::vector<int>& computerIds);

private:
    bool submit();

    IReporting& m_reporting;
    const events::IComputerGroupsLookup* m_groups;
    std::weak_ptr<IControlHandler> m_controlHandler;
    ComputerTagsCache m_tags;
};

}  // namespace control_channel
