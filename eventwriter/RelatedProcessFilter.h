#pragma once

#include "events/model/Visitor.h"

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace eventwriter
{

// Finds the process an event names besides its own and its target: the client process of a WMI
// execution or query. Such a process must be stored with the event's row.
class RelatedProcessFilter : public events::Visitor
{
public:
    bool visitWmiExecutionEvent(events::WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(events::WmiQueryEvent* event) override;

    // Null until an event with a client process was visited.
    events::ProcessInfo* related() const noexcept { return m_related; }

private:
    events::ProcessInfo* m_related = nullptr;
};

}  // namespace eventwriter
