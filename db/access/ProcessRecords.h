#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace da
{

// A process as activity lists and the public API's parent member show it.
struct ActivityProcess
{
    std::int64_t processId = 0;
    std::int64_t moduleId = 0;
    std::string moduleName;
    std::string modulePath;
    std::int32_t systemProcessId = 0;
    std::optional<std::uint32_t> integrityLevel;
    std::uint32_t status = 0;
    std::optional<boost::uuids::uuid> processUuid;
    std::optional<boost::uuids::uuid> computerUuid;
};

// The process record the public API answers a request for processes with.
struct Process
{
    std::int64_t processId = 0;
    std::string commandLine;
    std::int64_t moduleId = 0;
    std::string moduleName;
    std::string modulePath;
    std::vector<std::string> loadedModules;
    std::optional<std::array<std::uint8_t, 20>> sha1;
    std::optional<std::array<std::uint8_t, 32>> sha256;
    std::optional<std::uint32_t> integrityLevel;
    std::uint32_t status = 0;
    // Broken-down UTC times; a year field of 0 is unset.
    std::tm start{};
    std::tm end{};
    std::int32_t computerId = 0;
    std::string computerName;
    ActivityProcess parent;
    std::uint64_t outboundSize = 0;
    std::uint64_t outboundInterval = 0;
    std::uint64_t connectionCount = 0;
    std::uint64_t modifiedFilesCount = 0;
    std::uint64_t modifiedRegKeysCount = 0;
    std::uint64_t executableDrops = 0;
    std::string sid;
    std::string userName;
    std::int32_t systemProcessId = 0;
    std::optional<std::int32_t> cloudReputation;
    std::optional<std::int32_t> cloudPopularity;
    std::optional<std::string> signerName;
    std::optional<std::int32_t> signType;
    std::optional<std::string> fileDescription;
    std::optional<boost::uuids::uuid> processUuid;
    std::optional<boost::uuids::uuid> computerUuid;
    // The stored process's flags and its depth below the first process of its tree, carried over as
    // stored for the views that show them.
    std::uint32_t flags = 0;
    std::uint32_t depth = 0;
    // The agents' location kind modulePath lies under; modulePath is the path below that location.
    std::uint32_t modulePathKind = 0;
};

}  // namespace da
