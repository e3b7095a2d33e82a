#include "events/ingestion/FilteringForwarder.h"

#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"

namespace events
{

bool FilteringForwarder::consume(BaseEvent& event)
{
    if (!static_cast<const BaseEvent&>(event).accept(m_filter))
        return false;
    return m_next.consume(event);
}

}  // namespace events
