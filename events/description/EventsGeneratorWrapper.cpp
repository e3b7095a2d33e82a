/*
 * Passes events on through a const reference, so a visitor reads them without changing them.
 */
#include "events/description/EventsGeneratorWrapper.h"

#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"

namespace events
{

bool EventsGeneratorWrapper::consume(BaseEvent& event)
{
    const BaseEvent& readOnly = event;
    return readOnly.accept(m_visitor);
}

}  // namespace events
