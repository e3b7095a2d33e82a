#pragma once

#include <memory>

#include "events/ingestion/ICycleRuleEvaluation.h"

namespace events
{

// Hands out the per-cycle rule evaluations. Implemented where the rule engine lives; the upload road
// evaluates nothing itself without one.
class IRuleEvaluationSource
{
public:
    virtual ~IRuleEvaluationSource() = default;
    // Throws when no evaluator can be had (every one in use, or no rule engine): the cycle then fails and
    // its bundles stay queued.
    virtual std::unique_ptr<ICycleRuleEvaluation> acquire() = 0;
};

}  // namespace events
