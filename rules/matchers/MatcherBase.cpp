/*
 * Carries out what a complete match calls for. A matcher that has found one calls takeRuleActions,
 * which gets the computer's writer, opens a store of its own to read the rule's actions and name,
 * and then writes up to two events and flushes. The writer, actions and name are all obtained
 * before the first event is consumed, so lacking one of them leaves nothing half written.
 */
#include "rules/matchers/MatcherBase.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RuleHitCount.h"
#include "rules/matchers/IMatchesStore.h"
#include "rules/model/RuleActions.h"

namespace vqr
{

MatcherBase::MatcherBase(Collaborators collaborators, std::pmr::memory_resource& upstream)
    : m_c(std::move(collaborators)), m_upstream(upstream)
{
}

MatcherBase::~MatcherBase() = default;

std::unique_ptr<events::IEventsConsumer> MatcherBase::writerFor(std::int32_t computerId) const
{
    // An empty factory gives null instead of the std::bad_function_call that calling it would
    // throw; takeRuleActions turns the null into its own error.
    return m_c.writers ? m_c.writers(computerId) : nullptr;
}

void MatcherBase::takeRuleActions(std::int32_t ruleId, std::int32_t computerId,
                                  const std::vector<std::int32_t>& alarmIds,
                                  const std::optional<ThresholdMatchInfo>& threshold)
{
    std::unique_ptr<events::IEventsConsumer> writer = writerFor(computerId);
    // Without a writer the match would be cleared unreported: the pass ends here and the matches not yet
    // cleared are found again by the next one.
    if (!writer)
        throw std::runtime_error(fmt::format("no events writer for computer {}", computerId));
    std::unique_ptr<IMatchesStore> store = m_c.stores.create();
    std::uint32_t actions = 0;
    if (!store->getRuleActions(ruleId, actions))
        return;
    std::string name;
    if (!store->getRuleName(ruleId, name))
        return;

    // One reading of the clock stamps both events, so the incident and the hit count of one match
    // carry the same time.
    const utils::TimePoint now = m_c.clock.now();
    if ((actions & rules::actions::reportIncident) != 0)
    {
        events::TriggeredRule rule;
        rule.ruleId = ruleId;
        events::ReportIncidentEvent incident(now, std::move(rule));
        incident.clientId = computerId;
        incident.ruleName = utils::toWideReplacing(name);
        incident.alarms.assign(alarmIds.begin(), alarmIds.end());
        // Sequence matches pass std::nullopt, so their incident goes out without aggregation data.
        if (threshold)
        {
            events::AggregatedMatch match;
            match.ruleId = threshold->ruleId;
            match.aggregateHash = threshold->hash;
            match.firstMatchTime = utils::TimePoint(utils::Ticks(threshold->firstHitTime));
            match.lastMatchTime = utils::TimePoint(utils::Ticks(threshold->lastHitTime));
            match.computerId = threshold->computerId;
            match.interval = utils::Ticks(threshold->interval);
            incident.aggregation = match;
        }
        writer->consume(incident);
    }

    // Counted outside the test above: a rule whose actions lack reportIncident still adds one hit.
    events::RuleHitCount hits(now);
    hits.clientId = computerId;
    hits.ruleId = ruleId;
    hits.isExclusion = false;
    hits.isEnabled = true;
    hits.count = 1;
    writer->consume(hits);
    writer->flush();
}

}  // namespace vqr
