#include "events/ingestion/DetectModeEventFilter.h"

namespace events
{

bool DetectModeEventFilter::visitDefault(const BaseEvent*)
{
    return true;
}

bool DetectModeEventFilter::visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent*)
{
    return !m_detectOnly;
}

bool DetectModeEventFilter::visitBlockModuleEvent(const BlockModuleEvent*)
{
    return !m_detectOnly;
}

bool DetectModeEventFilter::visitIsolationByRuleEvent(const IsolationByRuleEvent*)
{
    return !m_detectOnly;
}

bool DetectModeEventFilter::visitKillProcessEvent(const KillProcessEvent*)
{
    return !m_detectOnly;
}

bool DetectModeEventFilter::visitShutdownEvent(const ShutdownEvent*)
{
    return !m_detectOnly;
}

bool DetectModeEventFilter::visitLogOutEvent(const LogOutEvent*)
{
    return !m_detectOnly;
}

bool DetectModeEventFilter::visitRebootEvent(const RebootEvent*)
{
    return !m_detectOnly;
}

bool DetectModeEventFilter::visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent*)
{
    return !m_detectOnly;
}

}  // namespace events
