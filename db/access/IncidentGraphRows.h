#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace da
{

// One object of an incident, as a node of its graph. Two infos name the same object when id and type are
// equal; the group flag, which only the console's relations carry, takes no part.
struct IncidentRelatedObjectInfo
{
    std::int64_t objectId = 0;
    ah::DatabaseObjectType objectType = ah::DatabaseObjectType::Executable;
    std::optional<bool> isGroup;

    friend bool operator==(const IncidentRelatedObjectInfo& a, const IncidentRelatedObjectInfo& b) noexcept
    {
        return a.objectId == b.objectId && a.objectType == b.objectType;
    }
};

struct IncidentRelatedObjectInfoHash
{
    std::size_t operator()(const IncidentRelatedObjectInfo& info) const noexcept
    {
        return std::hash<std::int64_t>()(info.objectId) * 31u + static_cast<std::size_t>(info.objectType);
    }
};

// One stored edge of an incident's graph: two of its objects that one of its detections relates. The
// source is the smaller endpoint by type, then id.
struct IncidentEdgeRow
{
    ah::DatabaseObjectType sourceType = ah::DatabaseObjectType::Executable;
    std::int64_t sourceId = 0;
    ah::DatabaseObjectType targetType = ah::DatabaseObjectType::Executable;
    std::int64_t targetId = 0;
    std::optional<boost::uuids::uuid> edgeUuid;
    std::int32_t alarmId = 0;

    friend bool operator==(const IncidentEdgeRow&, const IncidentEdgeRow&) = default;
};

// All stored edges between the same two endpoints, with the UUID of the public edge they make.
struct IncidentEdgeFamily
{
    ah::DatabaseObjectType sourceType = ah::DatabaseObjectType::Executable;
    std::int64_t sourceId = 0;
    ah::DatabaseObjectType targetType = ah::DatabaseObjectType::Executable;
    std::int64_t targetId = 0;
    std::optional<boost::uuids::uuid> edgeUuid;

    friend bool operator==(const IncidentEdgeFamily& a, const IncidentEdgeFamily& b) noexcept
    {
        return a.sourceType == b.sourceType && a.sourceId == b.sourceId && a.targetType == b.targetType &&
               a.targetId == b.targetId;
    }
};

struct IncidentEdgeFamilyHash
{
    std::size_t operator()(const IncidentEdgeFamily& family) const noexcept
    {
        std::size_t hash = std::hash<std::int64_t>()(family.sourceId);
        hash = hash * 31u + static_cast<std::size_t>(family.sourceType);
        hash = hash * 31u + std::hash<std::int64_t>()(family.targetId);
        return hash * 31u + static_cast<std::size_t>(family.targetType);
    }
};

// What the rule actions' writer reads of an existing incident.
struct IncidentSummary
{
    std::int32_t id = 0;
    std::int32_t severity = 0;
    // The detections linked to the incident.
    std::uint64_t alarmsCount = 0;
};

}  // namespace da
