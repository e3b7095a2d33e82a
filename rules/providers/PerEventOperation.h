#pragma once

#include <cstdint>

#include "rules/model/EOperationType.h"

namespace rules
{

// Whether rules fire on every event of the operation type rather than once per process: module
// drops, DNS requests, the user, group and WMI operations, driver loads and the system activity
// operations from service installation to device disconnection.
bool isPerEventOperationType(EOperationType type) noexcept;

// The same for a stored event's operation code (its low byte counts): the code belongs to the first
// operation type whose code list holds it, a code no type lists to none, which is not per event. A
// search that keeps one row per process keeps every row this answers true for.
bool isPerEventOperationOpcode(std::uint32_t opcode) noexcept;

}  // namespace rules
