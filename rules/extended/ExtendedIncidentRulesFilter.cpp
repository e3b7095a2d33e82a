/*
 * Builds a filter from two predicates: one rejects null rules and those not of the extended kind,
 * the other accepts every exclusion.
 */
#include "rules/extended/ExtendedIncidentRulesFilter.h"

#include "rules/model/Rule.h"

namespace vqr
{

rules::Filter getExtendedIncidentRulesFilter()
{
    return rules::Filter{
        [](const std::shared_ptr<const rules::Rule>& rule) { return rule && rule->isExtendedIncidentRule(); },
        [](const std::shared_ptr<const rules::Rule>&) { return true; },
    };
}

}  // namespace vqr
