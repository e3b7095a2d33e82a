/*
 * Passes process marks to the per-rule context under the process's key, once a null slot pointer
 * and an empty slot are ruled out.
 */
#include "rules/engine/EvaluationCtx.h"

#include "events/model/ProcessInfo.h"

namespace rules
{

IConditionEvaluationCtx::MarkResult EvaluationCtx::markProcess(std::uint64_t bits, ProcessSlot slot)
{
    if (!slot || !*slot)
        return {};
    return m_rules.mark(processKey(slot->get()), bits);
}

}  // namespace rules
