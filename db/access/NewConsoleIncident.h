#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/incidents/IncidentVocabulary.h"

namespace da
{

// An incident an analyst creates, with the tags and objects it starts with.
struct NewConsoleIncident
{
    struct Object
    {
        std::int64_t id = 0;
        ah::DatabaseObjectType type = ah::DatabaseObjectType::Unknown;
    };

    std::string name;
    std::string description;
    incidents::IncidentSeverity severity = incidents::IncidentSeverity::Low;
    // The nil UUID for none.
    boost::uuids::uuid author{};
    boost::uuids::uuid assignee{};
    bool staffFlag = false;
    std::int32_t accessGroup = 0;
    std::vector<std::string> tags;
    // Linked as origin objects of the incident.
    std::vector<Object> objects;
};

}  // namespace da
