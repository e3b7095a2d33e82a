#pragma once

#include "rules/model/Filter.h"

namespace vqr
{

// The rules that a collected alarm is evaluated against a second time: only sequence and
// threshold rules, with all their exclusions.
rules::Filter getExtendedIncidentRulesFilter();

}  // namespace vqr
