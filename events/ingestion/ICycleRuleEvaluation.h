#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "events/model/BaseEvent.h"
#include "events/model/IEventsConsumer.h"

namespace groups
{
class INode;
}

namespace events
{

// The server's own rule evaluation for one processing cycle of one computer: an evaluator taken for the
// cycle and given back when this object goes. As a consumer it takes the cycle's events; its rule results
// go to the consumer given to begin.
class ICycleRuleEvaluation : public IEventsConsumer
{
public:
    // Starts evaluating the computer's events with the active rules of its platform (0 Windows, 1 OSX,
    // 2 Linux; 3 any: every rule); the results go to `results`, which must outlive the evaluation.
    virtual void begin(const std::shared_ptr<groups::INode>& computer, std::int32_t platform,
                       IEventsConsumer& results) = 0;
    // From now on only the rules with these database ids are evaluated (a rule without one counts as -1).
    virtual void evaluateOnly(const std::unordered_set<std::int32_t>& ruleIds) = 0;
    // Evaluates the alarms the cycle raised, in order, once more with the sequence and threshold rules only
    // (the rules that build incidents out of alarms); the results go to the consumer given to begin. The
    // filter of evaluateOnly no longer applies afterwards.
    virtual void evaluateAlarms(const std::vector<EventPtr>& alarms) = 0;
    // Ends the cycle's evaluation; the results consumer is no longer used.
    virtual void end() = 0;
};

}  // namespace events
