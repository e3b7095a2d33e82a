#pragma once

#include <vector>

#include "events/model/BaseEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"

namespace events
{

// Keeps a private copy of every alarm that the server's rule engine raised during a pass, for the
// second evaluation by the extended-incident rules.
class AlarmsCollector : public IEventsConsumer, public Visitor
{
public:
    bool consume(BaseEvent& event) override;
    bool visitRuleActivatedAlarmEvent(RuleActivatedAlarmEvent* event) override;

    std::vector<EventPtr>& alarms() noexcept { return m_alarms; }

private:
    std::vector<EventPtr> m_alarms;
};

}  // namespace events
