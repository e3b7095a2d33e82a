#pragma once

#include "events/model/EventClasses.h"

namespace events
{

// Class-specific handling of const events: an event's accept calls the operation of its class. Every
// operation falls back to visitDefault, which answers false ("not handled"); a visitor overrides
// only what it handles. The operations keep the one fixed class order that every visitor shares.
class ConstVisitor
{
public:
    virtual ~ConstVisitor();

    virtual bool visitDefault(const BaseEvent* event);
    // Then one operation per class of VQ_CONCRETE_EVENT_CLASSES (EventClasses.h), in its order:
    // visitProcessEvent(const ProcessEvent* event), visitOpenProcessEvent(...) and so on.
#define VQ_DECLARE_CONST_VISIT(slot, Class) virtual bool visit##Class(const Class* event);
    VQ_CONCRETE_EVENT_CLASSES(VQ_DECLARE_CONST_VISIT)
#undef VQ_DECLARE_CONST_VISIT
};

}  // namespace events
