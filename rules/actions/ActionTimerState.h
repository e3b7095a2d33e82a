#pragma once

#include "common/utils/Ticks.h"
#include "rules/actions/ActionKey.h"

#include <unordered_map>

namespace rules
{

// When each action was last executed on one computer.
using ActionTimerState = std::unordered_map<ActionKey, utils::TimePoint, ActionKeyHash>;

}  // namespace rules
