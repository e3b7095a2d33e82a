#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/vocabulary/incidents/IncidentVocabulary.h"

namespace da
{

// An incident a script creates through the public API.
struct NewPublicIncident
{
    std::string name;
    std::string description;
    std::string recommendedActions;
    incidents::IncidentSeverity severity = incidents::IncidentSeverity::Low;
    // The nil UUID for none.
    boost::uuids::uuid author{};
    boost::uuids::uuid assignee{};
    bool staffFlag = false;
    std::int32_t accessGroup = 0;
    // The name of its type, recorded among the incident types when it is new; none for an untyped incident.
    std::optional<std::string> typeName;
    // When it closes by itself; never without one.
    std::optional<utils::TimePoint> autoCloseTime;
};

}  // namespace da
