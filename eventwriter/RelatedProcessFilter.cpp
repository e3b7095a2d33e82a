/*
 * Visiting a WMI event stores a borrowed pointer to its client process, usable only while the
 * event keeps that process; an event without one resets it to null.
 */
#include "eventwriter/RelatedProcessFilter.h"

#include "events/model/ProcessInfo.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"

namespace eventwriter
{

bool RelatedProcessFilter::visitWmiExecutionEvent(events::WmiExecutionEvent* event)
{
    m_related = event->clientProcess.get();
    return m_related != nullptr;
}

bool RelatedProcessFilter::visitWmiQueryEvent(events::WmiQueryEvent* event)
{
    m_related = event->clientProcess.get();
    return m_related != nullptr;
}

}  // namespace eventwriter
