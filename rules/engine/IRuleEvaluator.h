#pragma once

#include <cstdint>
#include <vector>

#include "db/groups/INode.h"
#include "events/model/IEventsConsumer.h"
#include "rules/model/Filter.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
}

namespace rules
{

// Runs the rules of one engine over agent events and writes what follows from a match (alarms, rule
// action events, hit counts, sequence and threshold inputs) into the batch's consumer. One thread at a
// time; it takes no lock. consume returns false for an event that is not evaluated (a process end or
// an event that is no operation of any process).
class IRuleEvaluator : public events::IEventsConsumer
{
public:
    // Forgets which rules already fired for which processes.
    virtual void resetProcessCaches() = 0;
    // Starts a batch for one computer: later results go to the consumer; every cache of the batch
    // before is gone. targetOs: 0 Windows, 1 OSX, 2 Linux, 3 any.
    virtual void beginEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                                 groups::INodePtr computer, std::int32_t targetOs,
                                 events::IEventsConsumer& consumer) = 0;
    virtual void endEvaluation() = 0;
    // An empty list evaluates every rule again; otherwise a rule (and each of its exclusions) is used
    // only when every filter accepts it.
    virtual void setRuleFilters(std::vector<Filter> filters) = 0;
    virtual void logMemoryUsage() = 0;
};

}  // namespace rules
