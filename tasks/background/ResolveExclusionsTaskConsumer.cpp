/*
 * Feeds stored events to rule evaluators and condenses their output into two flags. An event goes
 * in through consume to the evaluator of its computer; what that produces comes back through
 * m_matches, which dispatches it to the visit methods here. The flags add up over many events
 * until takeOutcome hands them out, so it has to be called once per detection.
 */
#include "tasks/background/ResolveExclusionsTaskConsumer.h"

#include <optional>

#include "db/access/GroupRecords.h"
#include "db/groups/IGroupsManager.h"
#include "events/model/BaseEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"

namespace tasks
{

namespace
{

// The rules' numbering: any platform, for a computer the database knows nothing of.
constexpr std::int32_t kAnyPlatform = 3;

}  // namespace

ResolveExclusionsTask::Consumer::Consumer(rules::IEngine& engine, const ResolveExclusionsServices& services)
    : m_engine(engine), m_services(services), m_matches(*this)
{
}

ResolveExclusionsTask::Consumer::~Consumer() = default;

bool ResolveExclusionsTask::Consumer::consume(events::BaseEvent& event)
{
    return evaluatorFor(event.clientId).consume(event);
}

// Creates a computer's evaluator on its first event and reuses it for later detections too. The
// returned reference stays valid when the map grows, because the map holds pointers.
rules::IRuleEvaluator& ResolveExclusionsTask::Consumer::evaluatorFor(std::int32_t computerId)
{
    auto found = m_evaluators.find(computerId);
    if (found != m_evaluators.end())
        return *found->second;
    const std::optional<da::GroupMachineInfo> machine = m_services.groupsManager.getMachineData(computerId);
    auto evaluator =
        m_engine.createEvaluatorWithTargets(m_services.targets, m_services.groupsManager.findById(computerId),
                                            machine ? machine->osFamily : kAnyPlatform, m_matches);
    return *m_evaluators.emplace(computerId, std::move(evaluator)).first->second;
}

// Clears the flags and the evaluators' process caches but keeps the evaluators, sparing the group
// lookups for the next detection.
ResolveExclusionsTask::Consumer::Outcome ResolveExclusionsTask::Consumer::takeOutcome()
{
    const Outcome outcome = m_outcome;
    m_outcome = {};
    for (auto& [computer, evaluator] : m_evaluators)
        evaluator->resetProcessCaches();
    return outcome;
}

bool ResolveExclusionsTask::Consumer::visitRuleActivatedAlarmEvent(events::RuleActivatedAlarmEvent*)
{
    m_outcome.matched = true;
    return true;
}

bool ResolveExclusionsTask::Consumer::visitRuleHitCount(events::RuleHitCount* event)
{
    // An exclusion's hit: the exclusion now covers the detection. The rule's own hit that may follow
    // does not undo it.
    if (event->isExclusion)
        m_outcome.excluded = true;
    return true;
}

// Sends the evaluator's output to the owner's visit methods, which set the flags.
bool ResolveExclusionsTask::Consumer::MatchConsumer::consume(events::BaseEvent& event)
{
    return event.accept(m_owner);
}

}  // namespace tasks
