#pragma once

#include <cstdint>
#include <functional>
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
    // Made in the cloud incident service while the cloud service keeps the incidents: called once the row is
    // written, inside its transaction, so that a failed creation there leaves no local row behind; the UUID
    // the service gave the incident. Empty while incidents are kept here only.
    std::function<boost::uuids::uuid()> createInCloud;
};

// What creating a script's incident made: the local incident, and the cloud incident made with it.
struct CreatedPublicIncident
{
    std::int32_t id = -1;
    // Set when the incident was made in the cloud incident service too.
    std::optional<boost::uuids::uuid> cloudUuid;
};

}  // namespace da
