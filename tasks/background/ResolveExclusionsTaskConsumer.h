#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"
#include "tasks/background/ResolveExclusionsServices.h"
#include "tasks/background/ResolveExclusionsTask.h"

namespace rules
{
class IEngine;
class IRuleEvaluator;
}  // namespace rules

namespace tasks
{

// Evaluates the stored events of one detection with the step's engine, one evaluator per computer, and
// notes what the evaluation produced: whether the rule raised an alarm and whether an exclusion hit.
class ResolveExclusionsTask::Consumer : public events::IEventsConsumer, public events::Visitor
{
public:
    struct Outcome
    {
        bool matched = false;
        bool excluded = false;
    };

    Consumer(rules::IEngine& engine, const ResolveExclusionsServices& services);
    ~Consumer() override;

    bool consume(events::BaseEvent& event) override;

    // What the events consumed since the last call produced; the evaluators forget which rules already
    // fired, so that the next detection of the same process is judged on its own events.
    Outcome takeOutcome();

    bool visitRuleActivatedAlarmEvent(events::RuleActivatedAlarmEvent* event) override;
    bool visitRuleHitCount(events::RuleHitCount* event) override;

private:
    // The evaluators' output, handed back to the owner as visitor.
    class MatchConsumer : public events::IEventsConsumer
    {
    public:
        explicit MatchConsumer(Consumer& owner) : m_owner(owner) {}
        bool consume(events::BaseEvent& event) override;

    private:
        Consumer& m_owner;
    };

    rules::IRuleEvaluator& evaluatorFor(std::int32_t computerId);

    rules::IEngine& m_engine;
    const ResolveExclusionsServices& m_services;
    std::unordered_map<std::int32_t, std::unique_ptr<rules::IRuleEvaluator>> m_evaluators;
    Outcome m_outcome;
    MatchConsumer m_matches;
};

}  // namespace tasks
