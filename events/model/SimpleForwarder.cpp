/*
 * Passes each call on to a list of consumers in the order they were added and merges their answers
 * into one. An empty list answers true. The consumers get the same event object in turn, so a
 * change made by one is seen by the next.
 */
#include "events/model/SimpleForwarder.h"

namespace events
{

SimpleForwarder::SimpleForwarder(std::vector<IEventsConsumerPtr> consumers) : consumers_(std::move(consumers)) {}

void SimpleForwarder::addConsumer(IEventsConsumerPtr consumer)
{
    consumers_.push_back(std::move(consumer));
}

bool SimpleForwarder::consume(BaseEvent& event)
{
    bool all = true;
    for (const auto& consumer : consumers_)
    {
        // The call stands left of && so that it runs even when all is already false; swapped, the
        // first refusal would cut off the later consumers.
        all = consumer->consume(event) && all;
    }
    return all;
}

void SimpleForwarder::flush()
{
    for (const auto& consumer : consumers_)
    {
        consumer->flush();
    }
}

bool SimpleForwarder::checkState()
{
    bool all = true;
    for (const auto& consumer : consumers_)
    {
        // Same operand order as in consume: each consumer gets its check even after an earlier one
        // failed.
        all = consumer->checkState() && all;
    }
    return all;
}

}  // namespace events
