#pragma once

#include "events/model/ConstVisitor.h"
#include "events/model/IEventsConsumer.h"

namespace events
{

// In front of the event store writer: remediation actions that the rule-actions handler carries out are
// taken here (as handled) without being stored, since the handler hands the writer those it executed;
// every other event goes to the writer. A module block is withheld too: the handler passes it on when the
// block was prepared, and letting it through here as well stored it twice, or stored a block that never
// happened.
class RemediationEventsFilter : public IEventsConsumer, private ConstVisitor
{
public:
    explicit RemediationEventsFilter(IEventsConsumer& writer) noexcept : m_writer(writer) {}

    bool consume(BaseEvent& event) override;
    void flush() override { m_writer.flush(); }
    bool checkState() override { return m_writer.checkState(); }

private:
    // True: forward to the writer.
    bool visitDefault(const BaseEvent* event) override;
    // One operation per class of VQ_REMEDIATION_EVENT_CLASSES (EventClasses.h).
#define VQ_DECLARE_REMEDIATIONEVENTSFILTER_VISIT(Class) bool visit##Class(const Class* event) override;
    VQ_REMEDIATION_EVENT_CLASSES(VQ_DECLARE_REMEDIATIONEVENTSFILTER_VISIT)
#undef VQ_DECLARE_REMEDIATIONEVENTSFILTER_VISIT

    IEventsConsumer& m_writer;
};

}  // namespace events
