#pragma once

#include <memory>

namespace events
{

class BaseEvent;

// Takes events one by one, in order, on one thread, and is flushed at the end of each batch.
// The event lives only for the call: a consumer that keeps it clones it.
class IEventsConsumer
{
public:
    virtual ~IEventsConsumer() = default;

    // True when the consumer took the event, false when it dropped or did not handle it.
    // Producers go on with the next event either way.
    virtual bool consume(BaseEvent& event) = 0;
    virtual void flush() {}
    virtual bool checkState() { return true; }
};

using IEventsConsumerPtr = std::shared_ptr<IEventsConsumer>;

}  // namespace events
