#pragma once

#include "events/model/EventClasses.h"

namespace events
{

// Class-specific handling of events: an event's accept calls the operation of its class. Every
// operation falls back to visitDefault, which answers false ("not handled"); a visitor overrides
// only what it handles. The operations keep the one fixed class order that every visitor shares.
class Visitor
{
public:
    virtual ~Visitor();

    virtual bool visitDefault(BaseEvent* event);
    // Then one operation per class of VQ_CONCRETE_EVENT_CLASSES (EventClasses.h), in its order:
    // visitProcessEvent(ProcessEvent* event), visitOpenProcessEvent(...) and so on.
#define VQ_DECLARE_VISIT(slot, Class) virtual bool visit##Class(Class* event);
    VQ_CONCRETE_EVENT_CLASSES(VQ_DECLARE_VISIT)
#undef VQ_DECLARE_VISIT
};

}  // namespace events
