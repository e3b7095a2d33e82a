#pragma once

#include "events/incidents/GetDetectionObjectsInfoVisitor.h"

namespace events
{

// Every object an event concerns, for the edges of an incident's graph: the objects of the event's own
// process (it, its parent and their modules), followed by what the event acted on.
class GetAllDetectionObjectsInfoVisitor : public GetDetectionObjectsInfoVisitor
{
public:
    bool visitDefault(const events::BaseEvent* event) override;
    bool visitOpenProcessEvent(const events::OpenProcessEvent* event) override;
    bool visitFileRenameEvent(const events::FileRenameEvent* event) override;
    bool visitDllLoadEvent(const events::DllLoadEvent* event) override;
    bool visitModuleDropEvent(const events::ModuleDropEvent* event) override;
    // The client process's objects, then the target process's.
    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const events::WmiQueryEvent* event) override;
    bool visitCodeInjectionEvent(const events::CodeInjectionEvent* event) override;
    bool visitDriverEvent(const events::DriverEvent* event) override;
    // The service process and its module when the service runs, else the service's module.
    bool visitWinServicesActivityEvent(const events::WinServicesActivityEvent* event) override;
    // The executable a task runs; a task of another action as the default.
    bool visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* event) override;
};

}  // namespace events
