#pragma once

#include "events/model/IEventsConsumer.h"

namespace events
{

class ConstVisitor;

// Passes an event on only when the filter's visit of it answers true; flushing goes straight through.
// Both the filter and the next consumer are borrowed.
class FilteringForwarder : public IEventsConsumer
{
public:
    FilteringForwarder(ConstVisitor& filter, IEventsConsumer& next) noexcept : m_filter(filter), m_next(next) {}

    bool consume(BaseEvent& event) override;
    void flush() override { m_next.flush(); }
    bool checkState() override { return m_next.checkState(); }

private:
    ConstVisitor& m_filter;
    IEventsConsumer& m_next;
};

}  // namespace events
