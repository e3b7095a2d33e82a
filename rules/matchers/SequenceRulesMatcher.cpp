/*
 * Turns stored step events into counted sequences. A pass loads the steps grouped by key, cuts
 * each group into complete runs with findSequenceRun and hands each run to countSequence, which
 * raises the stored match count and then either keeps the run's alarms or takes the rule's
 * actions. The count and the kept alarms live in the store, so a target can be reached over
 * several passes.
 */
#include "rules/matchers/SequenceRulesMatcher.h"

#include <memory>
#include <vector>

#include "common/reporting/IReporting.h"
#include "rules/matchers/IMatchesStore.h"
#include "rules/matchers/PhaseTimer.h"
#include "rules/matchers/SequenceStepRun.h"

namespace vqr::sequence
{

void SequenceRulesMatcher::run()
{
    PhaseTimer timer("SequenceRulesMatcher_total", log(), clock());
    std::pmr::monotonic_buffer_resource buffer(passBufferSize, &upstream());
    SequenceStepMap steps(&buffer);
    std::unique_ptr<IMatchesStore> store = stores().create();
    if (!store->getSequenceSteps(steps))
        log().error("SequenceRulesMatcher: Failed recovering events from database");
    if (steps.empty())
        return;

    for (const auto& [key, events] : steps)
    {
        auto cursor = events.begin();
        while (cursor != events.end())
        {
            // The call itself moves the cursor on. With stepCount 3 and steps 0, 1, 0, 1, 2 inside
            // the span, the first two entries are passed over and the run is the last three.
            const auto [first, past] = rules::findSequenceRun(cursor, events.end(), key.stepCount, key.maxSpan);
            if (first == past)
                break;
            countSequence(*store, key, first, past);
        }
    }

    recordProcessed(*store, steps);
}

void SequenceRulesMatcher::countSequence(IMatchesStore& store, const SequenceStepKey& key,
                                         StepEvents::const_iterator first, StepEvents::const_iterator past)
{
    // A sequence that cannot be counted stays stored and is found again by the next pass.
    if (!store.increaseRuleMatchCount(key.ruleId, key.hash, key.computerId))
        return;
    std::int32_t count = 0;
    if (!store.getRuleMatchCount(key.ruleId, key.hash, key.computerId, count))
        return;

    // The count already includes this run: with a target of 3, the first two runs keep their
    // alarms and the third takes the actions. A count past the target takes them too.
    if (count < static_cast<std::int64_t>(key.targetMatchCount))
    {
        log().info("SequenceRulesMatcher: sequence matched for ruleId {}. Increasing rule match count. Current match "
                   "count: {}. Target match count: {}",
                   key.ruleId, count, key.targetMatchCount);
        for (auto event = first; event != past; ++event)
            store.storeAlarmForRule(key.ruleId, event->alarmId, key.computerId, key.hash);
    }
    else
    {
        log().info("SequenceRulesMatcher: sequence match count reached for ruleId {}. Taking rule actions", key.ruleId);
        std::vector<std::int32_t> alarmIds;
        for (auto event = first; event != past; ++event)
            alarmIds.push_back(event->alarmId);
        store.getStoredAlarmsForRule(key.ruleId, key.hash, key.computerId, alarmIds);
        // Comes before the deletions, so an exception here leaves the kept alarms, the count and
        // the run's events stored.
        takeRuleActions(key.ruleId, key.computerId, alarmIds, std::nullopt);
        store.deleteStoredAlarmsForRule(key.ruleId, key.hash, key.computerId);
        store.clearRuleMatchCount(key.ruleId, key.hash, key.computerId);
    }
    for (auto event = first; event != past; ++event)
        store.clearMatch(event->id);
}

}  // namespace vqr::sequence
