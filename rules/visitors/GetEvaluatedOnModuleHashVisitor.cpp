/*
 * Picks the module whose hash a condition is evaluated on, according to the type of the event.
 * While the context has a process level, the current process's executable is taken whatever the
 * event; otherwise the event's own module or related process is used. The visit methods end in
 * takeModule, directly or through takeProcessExecutable, which stores the choice in moduleId.
 * Their result says whether a module was chosen, so it has to be checked before moduleId is read.
 */
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

#include <variant>

#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

using events::BaseEvent;
using events::CodeInjectionEvent;
using events::ComHandlerClassId;
using events::DllLoadEvent;
using events::DriverEvent;
using events::ModuleDropEvent;
using events::ProcessInfo;
using events::ScheduledTaskDetails;
using events::WinScheduledTaskEvent;
using events::WinServicesActivityEvent;
using events::WmiExecutionEvent;
using events::WmiQueryEvent;

namespace rules
{

bool GetEvaluatedOnModuleHashVisitor::takeProcessExecutable(const ProcessInfo* process)
{
    // Without a process there is no module to evaluate, and moduleId stays as it was.
    if (process == nullptr)
        return false;
    return takeModule(process->imageIdentity, process->fakeHash);
}

bool GetEvaluatedOnModuleHashVisitor::takeModule(const utils::UniqueModuleIdentifier& module, bool fakeHash)
{
    // The fake-hash flag matters just when skipFakeHashes is set; the module is then refused and
    // moduleId keeps its earlier value.
    if (skipFakeHashes && fakeHash)
        return false;
    moduleId = module;
    return true;
}

bool GetEvaluatedOnModuleHashVisitor::inProcessScope() const
{
    return m_context.hasProcessLevel();
}

bool GetEvaluatedOnModuleHashVisitor::visitDefault(const BaseEvent*)
{
    // Also the answer for events without a visit method of their own here.
    return takeProcessExecutable(m_context.currentProcess());
}

bool GetEvaluatedOnModuleHashVisitor::visitDllLoadEvent(const DllLoadEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    return takeModule(event->dllHash, event->fakeHash);
}

bool GetEvaluatedOnModuleHashVisitor::visitModuleDropEvent(const ModuleDropEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    // No fake-hash flag is read from this event, so skipFakeHashes has no effect on it.
    return takeModule(event->targetHash, false);
}

bool GetEvaluatedOnModuleHashVisitor::visitDriverEvent(const DriverEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    return takeModule(event->moduleHash, event->fakeHash);
}

bool GetEvaluatedOnModuleHashVisitor::visitWinServicesActivityEvent(const WinServicesActivityEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    return takeModule(event->moduleHash, false);
}

bool GetEvaluatedOnModuleHashVisitor::visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    // A COM handler action names no module: the task's module is then the registering process's. An
    // action holding neither alternative names no module either: agent data never throws here.
    const auto* details = std::get_if<ScheduledTaskDetails>(&event->action);
    if (!details)
        return visitDefault(event);
    return takeModule(details->moduleHash, false);
}

bool GetEvaluatedOnModuleHashVisitor::visitCodeInjectionEvent(const CodeInjectionEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    // The process injected into is judged, not the current one. If the event has no target process
    // the result is false, with no fallback to the current process.
    return takeProcessExecutable(event->targetProcess.get());
}

bool GetEvaluatedOnModuleHashVisitor::visitWmiExecutionEvent(const WmiExecutionEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    return takeProcessExecutable(event->targetProcess.get());
}

bool GetEvaluatedOnClientModuleHashVisitor::visitWmiExecutionEvent(const WmiExecutionEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    // The client variant takes the process that asked for the execution, where the plain visitor
    // takes the target process.
    return takeProcessExecutable(event->clientProcess.get());
}

bool GetEvaluatedOnClientModuleHashVisitor::visitWmiQueryEvent(const WmiQueryEvent* event)
{
    if (inProcessScope())
        return visitDefault(event);
    // A missing client process gives false rather than the current process's executable.
    return takeProcessExecutable(event->clientProcess.get());
}

}  // namespace rules
