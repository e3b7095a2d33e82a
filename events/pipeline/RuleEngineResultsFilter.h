#pragma once

#include <cstdint>
#include <unordered_set>

#include "events/model/ConstVisitor.h"

namespace events
{

// Keeps the results of agents' own rule engines out of a pipeline: all of them, or those of the given
// rules. Every other event passes. Used as the filter of a FilteringForwarder.
class RuleEngineResultsFilter : public ConstVisitor
{
public:
    RuleEngineResultsFilter(bool dropAll, std::unordered_set<std::int32_t> ruleIds)
        : m_dropAll(dropAll), m_ruleIds(std::move(ruleIds))
    {
    }

    bool visitDefault(const BaseEvent* event) override;
    // One operation per class of VQ_RULE_RESULT_EVENT_CLASSES (EventClasses.h).
#define VQ_DECLARE_RULEENGINERESULTSFILTER_VISIT(Class) bool visit##Class(const Class* event) override;
    VQ_RULE_RESULT_EVENT_CLASSES(VQ_DECLARE_RULEENGINERESULTSFILTER_VISIT)
#undef VQ_DECLARE_RULEENGINERESULTSFILTER_VISIT

private:
    // True when the result of this rule passes.
    bool passes(std::int32_t ruleId) const;

    bool m_dropAll;
    std::unordered_set<std::int32_t> m_ruleIds;
};

}  // namespace events
