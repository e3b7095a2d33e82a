/*
 * Runs one pass over the stored threshold hits, grouped under keys that also carry the rule's
 * count, interval and cardinality. The pass first gives hits to incidents that already cover their
 * time and takes them out of the in-memory groups, then searches what is left of each group for
 * complete windows and takes the rule's actions on them. Both stages work on the same hit map, so
 * their order decides which hits can still count toward a new incident. Each stage also clears the
 * hits it uses from the store, one by one.
 */
#include "rules/matchers/ThresholdRulesMatcher.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "events/model/IEventsConsumer.h"
#include "rules/matchers/IMatchesStore.h"
#include "rules/matchers/PhaseTimer.h"
#include "rules/matchers/ThresholdWindow.h"

namespace vqr::threshold
{

void ThresholdRulesMatcher::run()
{
    PhaseTimer timer("ThresholdRulesMatcher_total", log(), clock());
    std::unique_ptr<IMatchesStore> store = stores().create();
    // The hit map and the evaluation states take their memory from this buffer, which gives it
    // back in one go when the pass ends. It must be declared before the map so that it is
    // destroyed after it.
    std::pmr::monotonic_buffer_resource buffer(passBufferSize, &upstream());
    ThresholdHitMap hits(&buffer);
    if (!store->getThresholdHits(hits))
        log().error("ThresholdRulesMatcher: Failed recovering events from database");
    if (hits.empty())
        return;

    // This must come before the window search: it erases the attached hits from the map, and a hit
    // left in would be counted again toward a new incident.
    attachToIncidents(*store, hits, buffer);
    for (const auto& [key, keyHits] : hits)
        matchWindows(*store, key, keyHits);

    recordProcessed(*store, hits);
}

void ThresholdRulesMatcher::matchWindows(IMatchesStore& store, const ThresholdHitKey& key, const ThresholdHits& hits)
{
    auto cursor = hits.begin();
    while (cursor != hits.end())
    {
        // The call moves the cursor past the window it returns, so windows never share a hit and
        // the loop ends. With count 3, interval 10 and hits at 0, 4, 12, 13 and 14, the window
        // from 0 holds only two hits; the one from 4 reaches 14 and takes four, if their
        // cardinality passes.
        const auto [first, past] =
            findThresholdWindow(cursor, hits.end(), key.count, key.interval,
                                [&](ThresholdHits::const_iterator from, ThresholdHits::const_iterator to) {
                                    return passesCardinality(key.cardinality, from, to);
                                });
        if (first == past)
            return;
        log().info("ThresholdRulesMatcher: threshold match count reached for ruleId {}. Taking rule actions",
                   key.ruleId);
        std::vector<std::int32_t> alarmIds;
        for (auto hit = first; hit != past; ++hit)
            alarmIds.push_back(hit->alarmId);
        // The match's time span comes from the first and last hit, which is right only because the
        // hits are in time order. The window is not empty here, so std::prev is valid.
        const ThresholdMatchInfo match{key.ruleId,     key.hash,    first->time, std::prev(past)->time,
                                       key.computerId, key.interval};
        // The actions run before the clearing, so an exception thrown by them leaves the hits in
        // the store.
        takeRuleActions(key.ruleId, key.computerId, alarmIds, match);
        store.clearRuleMatchCount(key.ruleId, key.hash, key.computerId);
        for (auto hit = first; hit != past; ++hit)
            store.clearMatch(hit->id);
    }
}

bool ThresholdRulesMatcher::passesCardinality(const Cardinality& cardinality, ThresholdHits::const_iterator first,
                                              ThresholdHits::const_iterator past)
{
    // A number of hits cannot give more distinct values than itself, so a window shorter than the
    // maximum is refused before any set is filled.
    if (static_cast<std::uint64_t>(std::distance(first, past)) < cardinality.maximum)
        return false;
    std::array<std::set<std::string_view>, Cardinality::propertyCount> seen;
    std::array<bool, Cardinality::propertyCount> satisfied{};
    std::size_t remaining = Cardinality::propertyCount;
    for (auto hit = first; hit != past && remaining > 0; ++hit)
    {
        for (std::size_t property = 0; property < Cardinality::propertyCount; ++property)
        {
            // A property that has reached its number is no longer collected, and the outer loop
            // stops once none remains. For a required 2, the values a, a, b satisfy the property
            // at the third hit.
            if (satisfied[property])
                continue;
            // The sets hold views and not copies, so the hits' texts must stay in place during the
            // check.
            seen[property].insert(hit->alarm[property]);
            if (seen[property].size() >= cardinality.values[property])
            {
                satisfied[property] = true;
                --remaining;
            }
        }
    }
    return remaining == 0;
}

void ThresholdRulesMatcher::attachToIncidents(IMatchesStore& store, ThresholdHitMap& hits,
                                              std::pmr::memory_resource& memory)
{
    for (auto& [key, keyHits] : hits)
    {
        EvaluationStates states(&memory);
        // Without a state there is no incident to join, and the group's hits go on to the window
        // search unchanged.
        if (!store.getThresholdEvalStates(key.ruleId, key.hash, key.computerId, states) || states.empty())
            continue;
        std::unique_ptr<events::IEventsConsumer> writer = writerFor(key.computerId);
        // The writer is needed before any hit is touched: without one the group keeps all its
        // hits, in the map and in the store.
        if (!writer)
        {
            log().error("ThresholdRulesMatcher: no events writer for computer {}; its hits are not attached",
                        key.computerId);
            continue;
        }
        for (auto hit = keyHits.begin(); hit != keyHits.end();)
        {
            // The first state, by start, that the hit is not more than one interval after; the hit belongs to
            // it when it is also not more than one interval before the state's end.
            const auto state = std::find_if(states.begin(), states.end(), [&](const EvaluationState& candidate) {
                return rules::withinSequenceWindow(candidate.range.start, hit->time, candidate.interval);
            });
            if (state == states.end() || !rules::withinSequenceWindow(hit->time, state->range.end, state->interval))
            {
                ++hit;
                continue;
            }
            if (!store.getAlarmInfoForIncident(hit->alarmId))
            {
                writer->flush();
                return;
            }
            log().debug("ThresholdRulesMatcher: New alarm({}) will not be evaluated for threshold match. Adding to "
                        "existing incident: ({})",
                        hit->alarmId, state->incidentId);
            events::AttachAlarmsToIncidentEvent attach(clock().now());
            attach.clientId = key.computerId;
            attach.incidentId = state->incidentId;
            attach.alarmId = hit->alarmId;
            writer->consume(attach);
            // A hit outside the state's range widens it, but never beyond one interval. With
            // interval 50 and range 100 to 140, a hit at 150 gives 100 to 150; a hit at 95 instead
            // gives 95 to 140, after which 150 is 55 past the start and no longer joins.
            if (hit->time < state->range.start || hit->time > state->range.end)
            {
                EvaluationState widened = *state;
                widened.range.start = std::min(widened.range.start, hit->time);
                widened.range.end = std::max(widened.range.end, hit->time);
                // The state is taken out and put back instead of being changed in place, because
                // its start may move and the search above depends on the order by start.
                states.erase(state);
                states.insert(widened);
                store.updateThresholdEvalState(key.ruleId, widened.incidentId, key.hash, key.computerId, widened.range);
            }
            store.clearMatch(hit->id);
            hit = keyHits.erase(hit);
        }
        writer->flush();
    }
}

}  // namespace vqr::threshold
