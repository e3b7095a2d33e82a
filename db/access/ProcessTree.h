#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
};

}  // namespace da
