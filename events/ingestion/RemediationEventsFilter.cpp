/*
 * Asks its own visitor whether an event goes on to the writer. visitDefault answers true; the
 * visits generated for VQ_REMEDIATION_EVENT_CLASSES answer false, and consume then reports the
 * event as taken without calling the writer.
 */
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

#define VQ_DEFINE_REMEDIATIONEVENTSFILTER_VISIT(Class)                                                                 \
    bool RemediationEventsFilter::visit##Class(const Class*)                                                           \
    {                                                                                                                  \
        return false;                                                                                                  \
    }
// Expands to one definition per listed class, matching the declarations the header makes from the
// same list.
VQ_REMEDIATION_EVENT_CLASSES(VQ_DEFINE_REMEDIATIONEVENTSFILTER_VISIT)
#undef VQ_DEFINE_REMEDIATIONEVENTSFILTER_VISIT

}  // namespace events
