#pragma once

#include <type_traits>

#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"

namespace events
{

// The event as its concrete class Event, or null when it is of another one. The class is the one the
// event's accept dispatches to, as for any visitor.
template <class Event>
const Event* eventOfClass(const BaseEvent& event)
{
    class Find final : public ConstVisitor
    {
    public:
        const Event* found = nullptr;

        bool visitDefault(const BaseEvent*) override { return false; }
#define VQ_FIND_EVENT_OF_CLASS(slot, Class)                                                                            \
    bool visit##Class(const Class* candidate) override                                                                 \
    {                                                                                                                  \
        if constexpr (std::is_same_v<Class, Event>)                                                                    \
            found = candidate;                                                                                         \
        return found != nullptr;                                                                                       \
    }
        VQ_CONCRETE_EVENT_CLASSES(VQ_FIND_EVENT_OF_CLASS)
#undef VQ_FIND_EVENT_OF_CLASS
    } find;
    event.accept(find);
    return find.found;
}

}  // namespace events
