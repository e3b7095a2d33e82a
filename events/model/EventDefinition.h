/*
 * Gives a concrete event class its copying and visitor dispatch from one macro line in its .cpp
 * file. Both clone functions go through cloneEvent, which copy-constructs the event in a memory
 * resource and hands it back as an owning EventPtr to the base class. Both accepts call the
 * visitor's method for the exact class and return its answer unchanged, which is what
 * FilteringForwarder reads as pass or drop.
 */
#pragma once

// Only for the .cpp files of concrete event classes: defines clone and the two accepts.

#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"
#include "events/model/Visitor.h"

namespace events
{

// C is deduced from the static type of the argument, so pass the concrete class: a reference to a
// base would ask for a copy of the base part alone. The default resource is looked up anew at each
// call.
template <typename C>
EventPtr cloneEvent(const C& event, std::pmr::memory_resource& resource = BaseEvent::memoryResource())
{
    return vqalloc::makePolymorphic<BaseEvent, C>(resource, event);
}

// The class name is pasted into the method name, so it must be unqualified: FileRenameEvent calls
// visitFileRenameEvent. A class derived from another concrete event needs its own use, or it would
// be cloned and visited as its parent.
#define VQ_DEFINE_EVENT_OPERATIONS(Class)                                                                              \
    EventPtr Class::clone() const                                                                                      \
    {                                                                                                                  \
        return cloneEvent(*this);                                                                                      \
    }                                                                                                                  \
    EventPtr Class::cloneInto(std::pmr::memory_resource& resource) const                                               \
    {                                                                                                                  \
        return cloneEvent(*this, resource);                                                                            \
    }                                                                                                                  \
    bool Class::accept(ConstVisitor& visitor) const                                                                    \
    {                                                                                                                  \
        return visitor.visit##Class(this);                                                                             \
    }                                                                                                                  \
    bool Class::accept(Visitor& visitor)                                                                               \
    {                                                                                                                  \
        return visitor.visit##Class(this);                                                                             \
    }

}  // namespace events
