#pragma once

#include "events/model/IEventsConsumer.h"

namespace events
{

class ConstVisitor;

// Feeds a visitor the events of a reader: each event accepts the visitor, and the visit's answer is the
// consumer's. The visitor is borrowed and must outlive the wrapper.
class EventsGeneratorWrapper : public IEventsConsumer
{
public:
    explicit EventsGeneratorWrapper(ConstVisitor& visitor) : m_visitor(visitor) {}

    bool consume(BaseEvent& event) override;

private:
    ConstVisitor& m_visitor;
};

}  // namespace events
