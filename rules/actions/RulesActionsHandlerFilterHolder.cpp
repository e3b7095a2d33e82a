/*
 * Lends one computer's action timers to a filter for the length of a batch. The constructor takes
 * them out of the registry and the destructor prunes them and puts them back, so the registry must
 * outlive this object.
 */
#include "rules/actions/RulesActionsHandlerFilterHolder.h"

using events::IEventsConsumerPtr;

namespace rules
{

// m_filter keeps a reference to m_timers, so m_timers must stay declared before it: built first,
// destroyed last.
RulesActionsHandlerFilterHolder::RulesActionsHandlerFilterHolder(ActionTimerRegistry& registry, IReporting& reporting,
                                                                 IEventsConsumerPtr next,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 std::int32_t computerId, utils::ITimeSource& time)
    : m_registry(registry),
      m_computerId(computerId),
      m_timers(registry.take(computerId)),
      m_filter(rulez::loadActionsExpirations(configuration, reporting), m_timers, std::move(next), reporting, time)
{
}

RulesActionsHandlerFilterHolder::~RulesActionsHandlerFilterHolder()
{
    // An exception leaving a destructor would end the process, so pruning and returning are
    // guarded together.
    try
    {
        RulesActionsHandlerFilter::prune(m_timers);
        m_registry.giveBack(m_computerId, std::move(m_timers));
    }
    catch (...)
    {
        // Losing a computer's timers only lets an action repeat once; the batch must end cleanly.
    }
}

}  // namespace rules
