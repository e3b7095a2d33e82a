/*
 * Routes stored events to one rule evaluator per computer and gathers the alarms they raise.
 * consume picks the evaluator and notes the computer in m_alarms before passing the event on,
 * because the evaluator reports its alarms back into m_alarms. The collected alarms stay there
 * until takeAlarms hands them over, while the evaluators are kept.
 */
#include "tasks/background/RuleMatchingTaskConsumer.h"

#include <memory_resource>
#include <optional>
#include <utility>

#include "db/access/GroupRecords.h"
#include "db/groups/IGroupsManager.h"
#include "events/model/BaseEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"
#include "tasks/groups/IGroupsCacheRead.h"

namespace tasks
{

namespace rule_matching_consumer_detail
{

// The rules' numbering: any platform, for a computer the database knows nothing of.
constexpr std::int32_t kAnyPlatform = 3;

}  // namespace rule_matching_consumer_detail

// Both arguments are held by reference and must outlive the proxy.
RuleMatchingTask::EventsConsumerProxy::EventsConsumerProxy(rules::IEngine& engine, const RuleMatchingServices& services)
    : m_engine(engine), m_services(services)
{
}

RuleMatchingTask::EventsConsumerProxy::~EventsConsumerProxy() = default;

bool RuleMatchingTask::EventsConsumerProxy::consume(events::BaseEvent& event)
{
    // The evaluator is looked up only when the computer changes. For events of computers 5, 0, 5
    // and 8, the first three go to the evaluator of 5 and only the last causes another lookup.
    if (event.clientId != 0 && (event.clientId != m_lastComputer || !m_current))
    {
        m_lastComputer = event.clientId;
        m_current = &evaluatorFor(event.clientId);
        m_alarms.computer = event.clientId;
    }
    // An event without computer belongs to the computer before it; with none before there is no evaluator
    // that could judge it.
    if (!m_current)
        return false;
    return m_current->consume(event);
}

rules::IRuleEvaluator& RuleMatchingTask::EventsConsumerProxy::evaluatorFor(std::int32_t computerId)
{
    auto found = m_evaluators.find(computerId);
    if (found != m_evaluators.end())
        return *found->second;
    const std::optional<da::GroupMachineInfo> machine = m_services.groupsManager.getMachineData(computerId);
    auto evaluator =
        m_engine.createEvaluator(m_services.groupsCache.findById(computerId),
                                 machine ? machine->osFamily : rule_matching_consumer_detail::kAnyPlatform, m_alarms);
    // The map owns the evaluators through pointers and none is removed, so m_current stays valid
    // when the map grows.
    return *m_evaluators.emplace(computerId, std::move(evaluator)).first->second;
}

RuleMatchingTask::Alarms RuleMatchingTask::EventsConsumerProxy::takeAlarms()
{
    // Leaves an empty list behind, so no alarm is handed out twice.
    return std::exchange(m_alarms.collected, {});
}

bool RuleMatchingTask::EventsConsumerProxy::AlarmConsumer::consume(events::BaseEvent& event)
{
    return event.accept(*this);
}

bool RuleMatchingTask::EventsConsumerProxy::AlarmConsumer::visitRuleActivatedAlarmEvent(
    events::RuleActivatedAlarmEvent* event)
{
    // The alarm is copied because the collection keeps it beyond this call, while the visitor gets
    // only a plain pointer.
    auto alarm = std::allocate_shared<events::RuleActivatedAlarmEvent>(
        std::pmr::polymorphic_allocator<>(&events::BaseEvent::memoryResource()), *event);
    // An alarm that already names its computer keeps it.
    if (alarm->clientId == 0)
        alarm->clientId = computer;
    collected.push_back(std::move(alarm));
    return true;
}

}  // namespace tasks
