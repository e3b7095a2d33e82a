#pragma once

#include <variant>

#include "rules/extended/SequenceRuleDefinition.h"
#include "rules/extended/ThresholdRuleDefinition.h"

namespace vqr
{

// Nothing for a rule that decides on one event; otherwise the sequence or threshold that the
// periodic matchers complete over stored matches.
using ExtendedIncidentRuleDefinition =
    std::variant<std::monostate, sequence::SequenceRuleDefinition, threshold::ThresholdRuleDefinition>;

// Whether the definition holds a sequence or a threshold (false for a valueless variant too).
bool isExtendedIncidentDefinition(const ExtendedIncidentRuleDefinition& definition) noexcept;

}  // namespace vqr
