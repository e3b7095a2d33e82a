/*
 * Feeds stored events to a rule evaluator and gathers the ids of those that matched. consume()
 * picks the evaluator of the event's computer, and that evaluator reports its matches to
 * m_matches. MatchConsumer sends each one back through accept() to visitRuleActivatedAlarmEvent,
 * which appends a result row until takeResults() collects them.
 */
#include "tasks/search/SearchActionsComplexConsumer.h"

#include <utility>

#include "db/groups/IGroupsManager.h"
#include "events/model/BaseEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"

namespace tasks
{
namespace
{

// The rules' numbering of any platform: the search rule is judged the same on every computer.
constexpr std::int32_t kSearchRuleAnyPlatform = 3;

}  // namespace

SearchActionsComplexConsumer::SearchActionsComplexConsumer(rules::IEngine& engine, groups::IGroupsManager& groups,
                                                           std::int32_t taskId)
    : m_engine(engine), m_groups(groups), m_taskId(taskId), m_matches(*this)
{
}

SearchActionsComplexConsumer::~SearchActionsComplexConsumer() = default;

bool SearchActionsComplexConsumer::consume(events::BaseEvent& event)
{
    // The evaluator is created at a computer's first event and kept between batches, so the group
    // lookup happens once per computer.
    auto found = m_evaluators.find(event.clientId);
    if (found == m_evaluators.end())
        found = m_evaluators
                    .emplace(event.clientId, m_engine.createEvaluator(m_groups.findById(event.clientId),
                                                                      kSearchRuleAnyPlatform, m_matches))
                    .first;
    return found->second->consume(event);
}

bool SearchActionsComplexConsumer::visitRuleActivatedAlarmEvent(events::RuleActivatedAlarmEvent* alarm)
{
    // The row names the stored event behind the alarm, not the alarm; an alarm without one adds no
    // row.
    if (alarm->triggeringEvent)
        m_results.push_back(da::SearchResultRow{m_taskId, da::kStoredEventSearchResult, alarm->triggeringEvent->id});
    return true;
}

std::vector<da::SearchResultRow> SearchActionsComplexConsumer::takeResults()
{
    // Leaves an empty list behind, so no match is handed out twice.
    return std::exchange(m_results, {});
}

bool SearchActionsComplexConsumer::MatchConsumer::consume(events::BaseEvent& event)
{
    return event.accept(m_owner);
}

}  // namespace tasks
