#pragma once

#include "events/model/IEventsConsumer.h"

namespace events
{

class ConstVisitor;

// Hands on the events that a filter passes (the filter's visit answers true) to one next consumer.
class FilteringForwarder : public IEventsConsumer
{
public:
    FilteringForwarder(std::shared_ptr<ConstVisitor> filter, IEventsConsumerPtr next);

    bool consume(BaseEvent& event) override;
    void flush() override;
    bool checkState() override;

private:
    std::shared_ptr<ConstVisitor> filter_;
    IEventsConsumerPtr next_;
};

}  // namespace events
