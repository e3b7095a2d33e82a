#pragma once

#include <cstdint>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AlarmRelatedObjectsInfo.h"

namespace da
{

// A detection's objects as the incident graph takes them, and what the rule actions' incidents writer
// reads of a stored detection: when it happened (the time its objects join an incident), its computer
// (in computer.id) and its severity score.
struct AlarmInfoForIncidentWriter
{
    std::int32_t alarmId = 0;
    IdAndName computer;
    RelatedProcess process;
    std::int64_t processToLookUpId = 0;
    IdAndName module;
    utils::TimePoint time{};
    std::int32_t severityScore = 0;
    boost::uuids::uuid uuid{};
};

}  // namespace da
