#pragma once

#include "rules/conditions/ICondition.h"

#include <memory>

namespace groups
{
class INode;
}

namespace rules
{

// What every evaluation context of one evaluator shares: the evaluator's condition table (read,
// never owned) and the computer node of the batch.
class ConditionEvaluationCtx
{
public:
    ConditionEvaluationCtx(const ConditionTable& conditions, std::shared_ptr<groups::INode> node)
        : m_conditions(conditions), m_node(std::move(node))
    {
    }

    const ConditionTable& conditions() const noexcept { return m_conditions; }
    const std::shared_ptr<groups::INode>& node() const noexcept { return m_node; }

protected:
    ~ConditionEvaluationCtx() = default;

private:
    const ConditionTable& m_conditions;
    std::shared_ptr<groups::INode> m_node;
};

}  // namespace rules
