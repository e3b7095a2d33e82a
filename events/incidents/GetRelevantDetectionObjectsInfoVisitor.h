#pragma once

#include "events/incidents/GetDetectionObjectsInfoVisitor.h"

namespace events
{

// The objects worth showing beside a detection raised on an event: the acting process and its module,
// or for the classes below what the event acted on.
class GetRelevantDetectionObjectsInfoVisitor : public GetDetectionObjectsInfoVisitor
{
public:
    // [process, its module] of the event's process; nothing without a process.
    bool visitDefault(const events::BaseEvent* event) override;
    // A created process (type 5): the process, its parent and both modules; other types as the default.
    bool visitProcessEvent(const events::ProcessEvent* event) override;
    bool visitDllLoadEvent(const events::DllLoadEvent* event) override;
    bool visitModuleDropEvent(const events::ModuleDropEvent* event) override;
    // [target process, its module]; nothing without a target.
    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override;
    bool visitCodeInjectionEvent(const events::CodeInjectionEvent* event) override;
    bool visitDriverEvent(const events::DriverEvent* event) override;
    bool visitWinServicesActivityEvent(const events::WinServicesActivityEvent* event) override;
    // The executable a task runs; a task of another action as the default.
    bool visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* event) override;
};

}  // namespace events
