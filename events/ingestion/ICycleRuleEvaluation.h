#pragma once

#include <memory>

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
    // Starts evaluating the computer's events with every active rule; the results go to `results`, which
    // must outlive the evaluation.
    virtual void begin(const std::shared_ptr<groups::INode>& computer, IEventsConsumer& results) = 0;
    // Ends the cycle's evaluation; the results consumer is no longer used.
    virtual void end() = 0;
};

}  // namespace events
