#pragma once

#include <cstdint>
#include <ctime>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace da
{

// One object linked to an incident: a node of its graph.
struct IncidentRelatedObject
{
    std::int64_t objectId = 0;
    ah::DatabaseObjectType objectType = ah::DatabaseObjectType::Unknown;
    // When it was linked, in UTC; a year field of 0 when no time is stored.
    std::tm timestamp{};
    // An object the incident started from.
    bool isOrigin = false;
};

}  // namespace da
