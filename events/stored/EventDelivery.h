#pragma once

#include "events/stored/ModuleMetadataFlags.h"

#include <cstddef>

namespace events
{
class BaseEvent;
class IEventsConsumer;
}  // namespace events

namespace da
{

class EventContainer;
class IModuleMetadataRefresher;
struct ReadingContext;

// The last stage of a reading pass: links every entry's event to its process objects and hands it to
// the consumer in container order; a process start is preceded by a metadata event of the started
// process when the flags ask for it.
class EventDelivery
{
public:
    // refresher may be null: no module information is refreshed and no metadata event delivered.
    // Gives the number of events that could not be delivered, each logged at Error.
    static std::size_t deliver(const ReadingContext& context, EventContainer& container,
                               events::IEventsConsumer& consumer, ModuleMetadataFlags flags,
                               IModuleMetadataRefresher* refresher);

    // Whether the event cannot stand without the process that raised it.
    static bool requiresProcess(const events::BaseEvent& event);
};

}  // namespace da
