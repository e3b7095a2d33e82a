#pragma once

#include "rules/engine/CachedConditionEvaluationCtx.h"
#include "rules/engine/ClassifiedEvent.h"
#include "rules/engine/RuleEvaluationCtx.h"

namespace rules
{

// The context of the rule evaluator: the cached context plus the per-rule process marks.
class EvaluationCtx : public CachedConditionEvaluationCtx
{
public:
    using CachedConditionEvaluationCtx::CachedConditionEvaluationCtx;

    // The classification the evaluator fills for each event and passes to init.
    ClassifiedEvent& classifiedEvent() noexcept { return m_classified; }
    RuleEvaluationCtx& ruleContext() noexcept { return m_rules; }
    const RuleEvaluationCtx& ruleContext() const noexcept { return m_rules; }

    MarkResult markProcess(std::uint64_t bits, ProcessSlot slot) override;

private:
    ClassifiedEvent m_classified;
    RuleEvaluationCtx m_rules;
};

}  // namespace rules
