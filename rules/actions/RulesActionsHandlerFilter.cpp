/*
 * Suppresses repeats of a rule action on the same target by remembering when the action last went
 * through. consume looks up the event's key in the computer's timers, drops the event while the
 * action's expiration runs, and otherwise passes it to the next consumer. The timers belong to the
 * caller and outlast the filter, so prune trims them between batches.
 */
#include "rules/actions/RulesActionsHandlerFilter.h"

#include "common/reporting/IReporting.h"
#include "rules/model/RuleActions.h"

#include <algorithm>
#include <bit>
#include <vector>

using events::BaseEvent;
using events::IEventsConsumerPtr;

namespace rules
{
namespace
{
constexpr std::size_t kRulesActionsHandlerFilterMaxKeys = 100;
}  // namespace

RulesActionsHandlerFilter::RulesActionsHandlerFilter(rulez::ActionsExpirations expirations, ActionTimerState& timers,
                                                     IEventsConsumerPtr next, IReporting& reporting,
                                                     utils::ITimeSource& time)
    : m_expirations(std::move(expirations)),
      m_timers(timers),
      m_next(std::move(next)),
      m_reporting(reporting),
      m_time(time)
{
}

// An expiration set for this very flag wins. Otherwise a flag that is part of the
// actions::expiring mask takes the value stored under the whole mask, and the rest get zero.
utils::Ticks RulesActionsHandlerFilter::expirationOf(std::uint32_t flag) const
{
    if (auto found = m_expirations.find(flag); found != m_expirations.end())
        return found->second;
    if ((flag & actions::expiring) != 0)
        if (auto all = m_expirations.find(actions::expiring); all != m_expirations.end())
            return all->second;
    return utils::Ticks{0};
}

bool RulesActionsHandlerFilter::consume(BaseEvent& event)
{
    ActionKey key = ActionKey::of(event);
    // Without an action flag there is nothing to time, so the event goes on and leaves no entry in
    // the timers.
    if (key.flag == 0)
        return m_next->consume(event);

    const utils::TimePoint now = m_time.now();
    auto [entry, inserted] = m_timers.try_emplace(key, now);
    if (!inserted)
    {
        // A dropped event does not restart the timer. With an expiration of 60 seconds and an
        // action at second 0, events at 30 and 60 are dropped, and one at 61 passes and becomes
        // the new start.
        if (now - entry->second <= expirationOf(key.flag))
        {
            if (m_reporting.passes(Debug))
            {
                // The flag's lowest set bit is the index of its name: flag 8 gives bit 3.
                const auto bit = static_cast<std::size_t>(std::countr_zero(key.flag));
                const std::string_view name = bit < ruleActionCount ? ruleActionNames()[bit] : std::string_view("?");
                m_reporting.debug("Filtering out action {}, action timer not expired. Action target: {}", name,
                                  key.targetText());
            }
            return false;
        }
        entry->second = now;
    }
    return m_next->consume(event);
}

void RulesActionsHandlerFilter::prune(ActionTimerState& timers)
{
    if (timers.size() <= kRulesActionsHandlerFilterMaxKeys)
        return;
    std::vector<ActionTimerState::iterator> entries;
    entries.reserve(timers.size());
    for (auto it = timers.begin(); it != timers.end(); ++it)
        entries.push_back(it);
    const std::size_t removed = entries.size() / 2;
    // Moves the oldest half to the front without sorting the rest. With 101 timers, 50 go and 51
    // stay; 100 are left alone.
    std::nth_element(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(removed), entries.end(),
                     [](const auto& a, const auto& b) { return a->second < b->second; });
    // Erasing through saved iterators needs a container whose erase leaves the other iterators
    // valid.
    for (std::size_t i = 0; i < removed; ++i)
        timers.erase(entries[i]);
}

}  // namespace rules
