#pragma once

#include "rules/actions/ActionTimerRegistry.h"
#include "rules/actions/RulesActionsHandlerFilter.h"

#include <cstdint>

namespace utils
{
class ConfigurationManager;
}

namespace rules
{

// One upload batch's rule action filter: borrows the computer's action timers from the registry
// for the batch and returns them, pruned, when the batch ends. Events go through to the filter.
class RulesActionsHandlerFilterHolder : public events::IEventsConsumer
{
public:
    RulesActionsHandlerFilterHolder(ActionTimerRegistry& registry, IReporting& reporting,
                                    events::IEventsConsumerPtr next, const utils::ConfigurationManager& configuration,
                                    std::int32_t computerId, utils::ITimeSource& time);
    ~RulesActionsHandlerFilterHolder() override;

    RulesActionsHandlerFilterHolder(const RulesActionsHandlerFilterHolder&) = delete;
    RulesActionsHandlerFilterHolder& operator=(const RulesActionsHandlerFilterHolder&) = delete;

    bool consume(events::BaseEvent& event) override { return m_filter.consume(event); }
    void flush() override { m_filter.flush(); }
    bool checkState() override { return m_filter.checkState(); }

    RulesActionsHandlerFilter& filter() noexcept { return m_filter; }
    const ActionTimerState& timers() const noexcept { return m_timers; }

private:
    ActionTimerRegistry& m_registry;
    std::int32_t m_computerId;
    ActionTimerState m_timers;
    RulesActionsHandlerFilter m_filter;
};

}  // namespace rules
