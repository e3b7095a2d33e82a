/*
 * Fixes the numbers of incident severities, statuses and closing reasons; of the three, the
 * closing reason alone has a text table here.
 */
#pragma once

#include "common/vocabulary/NameTable.h"

#include <cstdint>

namespace incidents
{

enum class IncidentSeverity : std::int32_t
{
    Low = 0,
    Medium = 1,
    High = 2,
};

// The numbers have gaps (2, 3, 5 and 6 are absent), so they cannot be used as indexes or as a
// count.
enum class IncidentStatus : std::int32_t
{
    Open = 0,
    InProgress = 1,
    Closed = 4,
    WaitingForInput = 7,
};

// Why an incident was closed. 1 was never used.
enum class IncidentStatusReason : std::int32_t
{
    Canceled = 0,
    FalsePositive = 2,
    TruePositive = 3,
    Suspicious = 4,
};

// A stored reason of 1 has no row, so nameOf gives nullopt for it.
inline constexpr auto incidentStatusReasonNames = vocabulary::makeNameTable<IncidentStatusReason>({
    {IncidentStatusReason::Canceled, "Canceled"},
    {IncidentStatusReason::FalsePositive, "FalsePositive"},
    {IncidentStatusReason::TruePositive, "TruePositive"},
    {IncidentStatusReason::Suspicious, "Suspicious"},
});

}  // namespace incidents
