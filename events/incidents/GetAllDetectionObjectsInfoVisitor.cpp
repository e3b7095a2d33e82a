/*
 * Builds, for one stored event, the list of database object references from which an incident's
 * edges are later drawn. A visit method starts with the objects of the event's own process, adds
 * those of what the event acted on (another process tree, or a module known by its digests), and
 * hands the list to keep in the base class, which files it under the event id. Whoever reads the
 * events through this visitor then collects each list with takeObjects. Nothing is deduplicated
 * here, so a list may name an object twice.
 */
#include "events/incidents/GetAllDetectionObjectsInfoVisitor.h"

#include <utility>
#include <variant>

#include "events/incidents/RelatedObjectWriters.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"

namespace events
{
namespace
{

da::ModuleDigests identityDigests(const utils::UniqueModuleIdentifier& identifier)
{
    return da::ModuleDigests{identifier.sha1, identifier.sha256};
}

std::vector<da::DbObjectAuxiliaryInfo> objectsOfOwnProcess(const events::BaseEvent& event)
{
    return relatedObjectsOfProcessTree(event.process.get());
}

// Takes the first list by value so that a temporary is moved in and extended in place, while the
// second is copied. Order is kept and duplicates stay: [a, b] and [b, c] give [a, b, b, c].
std::vector<da::DbObjectAuxiliaryInfo> concatObjects(std::vector<da::DbObjectAuxiliaryInfo> first,
                                                     const std::vector<da::DbObjectAuxiliaryInfo>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace

bool GetAllDetectionObjectsInfoVisitor::visitDefault(const events::BaseEvent* event)
{
    // The own process tree is the whole list here. The answer is that of keep, so false means the
    // list was empty and nothing was stored for this event.
    return keep(*event, objectsOfOwnProcess(*event));
}

bool GetAllDetectionObjectsInfoVisitor::visitOpenProcessEvent(const events::OpenProcessEvent* event)
{
    return keep(*event,
                concatObjects(objectsOfOwnProcess(*event), relatedObjectsOfProcessTree(event->targetProcess.get())));
}

bool GetAllDetectionObjectsInfoVisitor::visitFileRenameEvent(const events::FileRenameEvent* event)
{
    return keep(*event,
                concatObjects(objectsOfOwnProcess(*event), relatedObjectsOfDigests(identityDigests(event->fileHash))));
}

bool GetAllDetectionObjectsInfoVisitor::visitDllLoadEvent(const events::DllLoadEvent* event)
{
    return keep(*event,
                concatObjects(objectsOfOwnProcess(*event), relatedObjectsOfDigests(identityDigests(event->dllHash))));
}

bool GetAllDetectionObjectsInfoVisitor::visitModuleDropEvent(const events::ModuleDropEvent* event)
{
    return keep(*event, concatObjects(objectsOfOwnProcess(*event),
                                      relatedObjectsOfDigests(identityDigests(event->targetHash))));
}

bool GetAllDetectionObjectsInfoVisitor::visitWmiExecutionEvent(const events::WmiExecutionEvent* event)
{
    // The inner call joins the event's own process with the client, and the outer one appends the
    // target, so the own process's objects lead the list.
    return keep(*event, concatObjects(concatObjects(objectsOfOwnProcess(*event),
                                                    relatedObjectsOfProcessTree(event->clientProcess.get())),
                                      relatedObjectsOfProcessTree(event->targetProcess.get())));
}

bool GetAllDetectionObjectsInfoVisitor::visitWmiQueryEvent(const events::WmiQueryEvent* event)
{
    return keep(*event,
                concatObjects(objectsOfOwnProcess(*event), relatedObjectsOfProcessTree(event->clientProcess.get())));
}

bool GetAllDetectionObjectsInfoVisitor::visitCodeInjectionEvent(const events::CodeInjectionEvent* event)
{
    return keep(*event,
                concatObjects(objectsOfOwnProcess(*event), relatedObjectsOfProcessTree(event->targetProcess.get())));
}

bool GetAllDetectionObjectsInfoVisitor::visitDriverEvent(const events::DriverEvent* event)
{
    return keep(*event, concatObjects(objectsOfOwnProcess(*event),
                                      relatedObjectsOfDigests(identityDigests(event->moduleHash))));
}

bool GetAllDetectionObjectsInfoVisitor::visitWinServicesActivityEvent(const events::WinServicesActivityEvent* event)
{
    // Both branches need the digests. When there is a service process they are passed along with
    // it, so the module reference comes from the event and not from the process record.
    const da::ModuleDigests module = identityDigests(event->moduleHash);
    if (event->serviceProcess)
        return keep(*event, concatObjects(objectsOfOwnProcess(*event),
                                          relatedObjectsOfProcess(event->serviceProcess.get(), module)));
    return keep(*event, concatObjects(objectsOfOwnProcess(*event), relatedObjectsOfDigests(module)));
}

bool GetAllDetectionObjectsInfoVisitor::visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* event)
{
    // get_if gives null unless the action holds executable details, so the digests are read only
    // when they exist.
    if (const auto* details = std::get_if<events::ScheduledTaskDetails>(&event->action))
        return keep(*event, concatObjects(objectsOfOwnProcess(*event),
                                          relatedObjectsOfDigests(identityDigests(details->moduleHash))));
    return visitDefault(event);
}

}  // namespace events
