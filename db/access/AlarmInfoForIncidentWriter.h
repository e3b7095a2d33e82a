#pragma once

#include <cstdint>

#include "db/access/AlarmRelatedObjectsInfo.h"

namespace da
{

// A detection's objects as the incident graph takes them.
struct AlarmInfoForIncidentWriter
{
    std::int32_t alarmId = 0;
    IdAndName computer;
    RelatedProcess process;
    std::int64_t processToLookUpId = 0;
    IdAndName module;
};

}  // namespace da
