#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"
#include "tasks/background/RuleMatchingServices.h"
#include "tasks/background/RuleMatchingTask.h"

namespace rules
{
class IEngine;
class IRuleEvaluator;
}  // namespace rules

namespace tasks
{

// Evaluates the stored events of a rule matching task with the task's engine, one evaluator per computer
// kept for the task's life, and collects the alarms the rules raise until the task takes them.
class RuleMatchingTask::EventsConsumerProxy : public events::IEventsConsumer
{
public:
    EventsConsumerProxy(rules::IEngine& engine, const RuleMatchingServices& services);
    ~EventsConsumerProxy() override;

    bool consume(events::BaseEvent& event) override;

    // The alarms raised since the last call, in the order raised.
    Alarms takeAlarms();

private:
    // The evaluators' output: keeps a copy of every rule alarm.
    class AlarmConsumer : public events::Visitor, public events::IEventsConsumer
    {
    public:
        bool consume(events::BaseEvent& event) override;
        bool visitRuleActivatedAlarmEvent(events::RuleActivatedAlarmEvent* event) override;

        Alarms collected;
        // The computer of the events being evaluated: the alarms the evaluators make do not carry it.
        std::int32_t computer = 0;
    };

    rules::IRuleEvaluator& evaluatorFor(std::int32_t computerId);

    rules::IEngine& m_engine;
    const RuleMatchingServices& m_services;
    std::unordered_map<std::int32_t, std::unique_ptr<rules::IRuleEvaluator>> m_evaluators;
    std::int32_t m_lastComputer = 0;
    rules::IRuleEvaluator* m_current = nullptr;
    AlarmConsumer m_alarms;
};

}  // namespace tasks
