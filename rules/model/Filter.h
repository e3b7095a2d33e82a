#pragma once

#include <functional>
#include <memory>

namespace rules
{

class Rule;

// Which rules and which of their exclusions an evaluator uses: a rule is evaluated only when the
// rule predicate accepts it, an exclusion only when the exclusion predicate does.
struct Filter
{
    using Predicate = std::function<bool(const std::shared_ptr<const Rule>&)>;

    Predicate rulePredicate;
    Predicate exclusionPredicate;
};

}  // namespace rules
