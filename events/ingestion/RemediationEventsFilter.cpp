#include "events/ingestion/RemediationEventsFilter.h"

#include "events/model/BaseEvent.h"

namespace events
{

bool RemediationEventsFilter::consume(BaseEvent& event)
{
    if (!static_cast<const BaseEvent&>(event).accept(static_cast<ConstVisitor&>(*this)))
        return true;
    return m_writer.consume(event);
}

bool RemediationEventsFilter::visitDefault(const BaseEvent*)
{
    return true;
}

bool RemediationEventsFilter::visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitIsolationByRuleEvent(const IsolationByRuleEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitKillProcessEvent(const KillProcessEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitShutdownEvent(const ShutdownEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitLogOutEvent(const LogOutEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitRebootEvent(const RebootEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent*)
{
    return false;
}

bool RemediationEventsFilter::visitBlockModuleEvent(const BlockModuleEvent*)
{
    return false;
}

}  // namespace events
