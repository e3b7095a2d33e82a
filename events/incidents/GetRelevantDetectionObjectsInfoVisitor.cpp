/*
 * Chooses the short object list shown beside a detection and files it through keep, to be
 * collected with takeObjects. Depending on the event class, a list is a process with one module,
 * the process tree of a created process, or a module alone. Where the object acted on is the point
 * of the event, it replaces the acting process's image or the acting process itself.
 */
#include "events/incidents/GetRelevantDetectionObjectsInfoVisitor.h"

#include <variant>

#include "events/incidents/RelatedObjectWriters.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"

namespace events
{
namespace
{

constexpr std::int32_t kRelevantProcessCreated = 5;

da::ModuleDigests digestsOf(const utils::UniqueModuleIdentifier& identifier)
{
    return da::ModuleDigests{identifier.sha1, identifier.sha256};
}

da::ModuleDigests imageOf(const events::ProcessInfo& process)
{
    return digestsOf(process.imageIdentity);
}

std::vector<da::DbObjectAuxiliaryInfo> processAndImage(const events::ProcessInfo* process)
{
    // Checked first because the image digests are read through the pointer. The empty list then
    // makes keep answer false.
    if (!process)
        return {};
    return relatedObjectsOfProcess(process, imageOf(*process));
}

}  // namespace

bool GetRelevantDetectionObjectsInfoVisitor::visitDefault(const events::BaseEvent* event)
{
    return keep(*event, processAndImage(event->process.get()));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitProcessEvent(const events::ProcessEvent* event)
{
    if (event->type != kRelevantProcessCreated)
        return visitDefault(event);
    return keep(*event, relatedObjectsOfProcessTree(event->process.get()));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitDllLoadEvent(const events::DllLoadEvent* event)
{
    // Pairs the loading process with the digests of the loaded DLL, where processAndImage would
    // take the process's own image.
    return keep(*event, relatedObjectsOfProcess(event->process.get(), digestsOf(event->dllHash)));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitModuleDropEvent(const events::ModuleDropEvent* event)
{
    return keep(*event, relatedObjectsOfProcess(event->process.get(), digestsOf(event->targetHash)));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitWmiExecutionEvent(const events::WmiExecutionEvent* event)
{
    // The target stands in for the acting process. Without one nothing is kept, and there is no
    // fall back to visitDefault.
    return keep(*event, processAndImage(event->targetProcess.get()));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitCodeInjectionEvent(const events::CodeInjectionEvent* event)
{
    return keep(*event, processAndImage(event->targetProcess.get()));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitDriverEvent(const events::DriverEvent* event)
{
    // Only the driver's module is listed; the event's process is not consulted.
    return keep(*event, relatedObjectsOfDigests(digestsOf(event->moduleHash)));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitWinServicesActivityEvent(
    const events::WinServicesActivityEvent* event)
{
    return keep(*event, relatedObjectsOfDigests(digestsOf(event->moduleHash)));
}

bool GetRelevantDetectionObjectsInfoVisitor::visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* event)
{
    // A task whose action could not be read (no alternative held) is treated like any other non-executable one.
    if (const auto* details = std::get_if<events::ScheduledTaskDetails>(&event->action))
        return keep(*event, relatedObjectsOfDigests(digestsOf(details->moduleHash)));
    return visitDefault(event);
}

}  // namespace events
