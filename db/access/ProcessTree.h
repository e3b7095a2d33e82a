#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace da
{

// One process of a process tree.
struct ProcessTreeNode
{
    std::int64_t id = 0;
    std::int32_t pid = 0;
    std::int32_t status = 0;
    bool terminated = false;
    std::string name;
    utils::UniqueModuleIdentifier moduleHashes;
    std::uint64_t subprocessesCount = 0;
    std::optional<std::uint32_t> integrityLevel;
};

// A detection raised on a process of the tree.
struct ProcessTreeAlarm
{
    std::int32_t id = 0;
    boost::uuids::uuid uuid{};
    std::int32_t userType = 0;
    std::int32_t threatType = 0;
    std::int32_t severity = 0;
    std::int32_t severityScore = 0;
    std::string ruleFamilyName;
    std::string threatName;
    std::string blockedUrl;
    std::string description;
};

// The parent of a process, as the parent view shows it.
struct ProcessTreeParentInfo
{
    ProcessTreeNode node;
    std::int64_t parentId = 0;
};

// A process with its direct children and its detections.
struct ProcessTreeNodeInfo
{
    ProcessTreeNode node;
    std::int64_t parentId = 0;
    std::int32_t depth = 0;
    std::vector<ProcessTreeNode> children;
    std::vector<ProcessTreeAlarm> alarms;
    std::uint64_t alarmsCount = 0;
    // Ticks of 100 ns since 1970; 0 when the stored start could not be read.
    std::int64_t startTime = 0;
    // The stored process UUID, or the one derived from the start, executable and system process id.
    boost::uuids::uuid uuid{};
};

// Ancestors and descendants of a process by id, with the ids of each parent's children that are present.
struct ProcessTreeNodes
{
    std::unordered_map<std::int64_t, ProcessTreeNodeInfo> nodes;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> childrenIndex;
};

// One process of a detection's chain of ancestors or of its children, as the detections telemetry sends it.
struct DetectionProcessTelemetryInfo
{
    utils::UniqueModuleIdentifier moduleHashes;
    std::string path;
    std::string cmdLine;
    std::int32_t cmdLineHash = 0;
};

// A detection's process for the detections telemetry: the process and its ancestors, nearest first, and
// its children.
struct ProcessTelemetryTree
{
    std::vector<DetectionProcessTelemetryInfo> ancestors;
    std::vector<DetectionProcessTelemetryInfo> children;
};

}  // namespace da
