/*
 * Tells sequence and threshold rules from single-event ones; `std::holds_alternative` does not
 * throw on a valueless variant.
 */
#include "rules/extended/ExtendedIncidentRuleDefinition.h"

namespace vqr
{

bool isExtendedIncidentDefinition(const ExtendedIncidentRuleDefinition& definition) noexcept
{
    return std::holds_alternative<sequence::SequenceRuleDefinition>(definition) ||
           std::holds_alternative<threshold::ThresholdRuleDefinition>(definition);
}

}  // namespace vqr
