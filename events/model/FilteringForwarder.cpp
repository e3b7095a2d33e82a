/*
 * Asks the filter about each event first and passes on just those it accepts; flush and checkState
 * go straight to the next consumer.
 */
#include "events/model/FilteringForwarder.h"

#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"

namespace events
{

FilteringForwarder::FilteringForwarder(std::shared_ptr<ConstVisitor> filter, IEventsConsumerPtr next)
    : filter_(std::move(filter)), next_(std::move(next))
{
}

bool FilteringForwarder::consume(BaseEvent& event)
{
    // Through a const reference the filter gets a read-only event.
    if (!static_cast<const BaseEvent&>(event).accept(*filter_))
    {
        return false;
    }
    return next_->consume(event);
}

void FilteringForwarder::flush()
{
    next_->flush();
}

bool FilteringForwarder::checkState()
{
    return next_->checkState();
}

}  // namespace events
