#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace da
{

// A node of an incident's graph as the public API names it: by its node UUID. value is the computer's
// UUID text, the derived UUID text of another stored object, or an extra node's own text.
struct IncidentGraphPublicNode
{
    boost::uuids::uuid uuid{};
    boost::uuids::uuid incidentUuid{};
    ah::DatabaseObjectType type = ah::DatabaseObjectType::Executable;
    std::string value;
    bool isOrigin = false;

    friend bool operator==(const IncidentGraphPublicNode&, const IncidentGraphPublicNode&) = default;
};

// An edge of an incident's graph with the detections that justify it, its ends named by node UUID.
struct IncidentGraphPublicEdge
{
    boost::uuids::uuid uuid{};
    boost::uuids::uuid incidentUuid{};
    std::vector<boost::uuids::uuid> detectionUuids;
    boost::uuids::uuid fromNodeUuid{};
    boost::uuids::uuid toNodeUuid{};

    friend bool operator==(const IncidentGraphPublicEdge&, const IncidentGraphPublicEdge&) = default;
};

// A node that exists only in an incident's graph (a command line, an address, a file...): its object type
// and its text. Its own id is the object id under which the incident links it.
struct IncidentExtraNode
{
    ah::DatabaseObjectType type = ah::DatabaseObjectType::Executable;
    std::string value;
};

// Whether objects of that type exist only in incident graphs.
bool isIncidentExtraNodeType(ah::DatabaseObjectType type);

}  // namespace da
