/*
 * Works out which process a condition looks at, and how deep it sits, by visiting the event. The
 * base visitor reads the evaluation context, and outbound traffic goes through that same path; the
 * derived visitors replace single event kinds with a process that the event itself carries.
 */
#include "rules/visitors/GetEvaluatedOnProcessVisitor.h"

#include "events/model/CodeInjectionEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

using events::BaseEvent;
using events::CodeInjectionEvent;
using events::OutboundTrafficEvent;
using events::WinServicesActivityEvent;
using events::WmiExecutionEvent;
using events::WmiQueryEvent;

namespace rules
{

bool GetEvaluatedOnProcessVisitor::visitDefault(const BaseEvent*)
{
    process = m_context.currentProcess();
    processLevel = static_cast<std::int32_t>(m_context.remainingProcesses());
    processDistance = static_cast<std::int32_t>(m_context.depth());
    return true;
}

// Just the byte count comes from the event; process, level and distance still come from the
// context through visitDefault.
bool GetEvaluatedOnProcessVisitor::visitOutboundTrafficEvent(const OutboundTrafficEvent* event)
{
    sentBytes = event->sentBytes;
    return visitDefault(event);
}

// Sets the process alone, so level and distance keep their initial 0. The pointer is borrowed from
// the event, and a null one is passed on while the visit still returns true.
bool GetEvaluatedOnClientProcessVisitor::visitWmiExecutionEvent(const WmiExecutionEvent* event)
{
    process = event->clientProcess.get();
    return true;
}

bool GetEvaluatedOnClientProcessVisitor::visitWmiQueryEvent(const WmiQueryEvent* event)
{
    process = event->clientProcess.get();
    return true;
}

bool GetEvaluatedOnClientProcessVisitor::visitCodeInjectionEvent(const CodeInjectionEvent* event)
{
    process = event->targetProcess.get();
    return true;
}

bool GetEvaluatedOnServiceProcessVisitor::visitWinServicesActivityEvent(const WinServicesActivityEvent* event)
{
    process = event->serviceProcess.get();
    return true;
}

}  // namespace rules
