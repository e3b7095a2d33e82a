#pragma once

#include "common/utils/ITimeSource.h"
#include "events/model/IEventsConsumer.h"
#include "rules/actions/ActionTimerState.h"
#include "rules/definitions/ActionsExpirations.h"

class IReporting;

namespace rules
{

// Stands in front of the rules actions handler and drops a remediation action that was executed
// for the same target on the same computer less than the action's expiration ago, so that a noisy
// process is not killed, blocked or submitted again for every matching event.
class RulesActionsHandlerFilter : public events::IEventsConsumer
{
public:
    // The actions' ages are measured with time's wall clock.
    RulesActionsHandlerFilter(rulez::ActionsExpirations expirations, ActionTimerState& timers,
                              events::IEventsConsumerPtr next, IReporting& reporting, utils::ITimeSource& time);

    bool consume(events::BaseEvent& event) override;

    // Keeps at most 100 keys: above that, the older half goes.
    static void prune(ActionTimerState& timers);

private:
    utils::Ticks expirationOf(std::uint32_t flag) const;

    rulez::ActionsExpirations m_expirations;
    ActionTimerState& m_timers;
    events::IEventsConsumerPtr m_next;
    IReporting& m_reporting;
    utils::ITimeSource& m_time;
};

}  // namespace rules
