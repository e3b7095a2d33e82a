#pragma once

#include "events/model/IEventsConsumer.h"

#include <vector>

namespace events
{

// Fan-out: every event goes to every consumer in order, also after one of them answered false.
class SimpleForwarder : public IEventsConsumer
{
public:
    SimpleForwarder() = default;
    explicit SimpleForwarder(std::vector<IEventsConsumerPtr> consumers);

    void addConsumer(IEventsConsumerPtr consumer);

    bool consume(BaseEvent& event) override;
    void flush() override;
    bool checkState() override;

private:
    std::vector<IEventsConsumerPtr> consumers_;
};

}  // namespace events
