#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/memory/TrackedString.h"
#include "common/utils/Ticks.h"
#include "events/model/PrefixedPath.h"
#include "events/model/UserInfo.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace events
{

// The record of one process of an agent's computer, shared by every event and cache that names
// the process; it lives as long as the longest of them.
struct ProcessInfo
{
    struct Stop
    {
        utils::TimePoint time{};
        bool realStop = false;
    };

    std::uint32_t pid = 0;
    std::int64_t uniqueIdentifier = 0;  // the id under which event rows report the process
    PrefixedPath imagePath;
    PrefixedPath workingDirectory;
    PrefixedPath shortcutPath;
    utils::UniqueModuleIdentifier imageIdentity;
    bool isSystem = false;
    bool fakeHash = false;
    bool compromised = false;
    bool performanceExcluded = false;
    std::optional<std::uint32_t> integrityLevel;
    UserInfo owner;
    std::optional<std::uint64_t> logonId;
    // Counted apart: command lines are the bulk of what process records hold.
    vqalloc::track::TrackedU16String<ProcessInfoCommandLineTag> commandLine;
    utils::TimePoint startTime{};  // the epoch when unknown
    std::optional<Stop> stop;
    std::optional<boost::uuids::uuid> uuid;
    std::shared_ptr<ProcessInfo> parent;
    // Modules the agent or earlier rule actions marked suspicious in this process.
    std::vector<utils::UniqueModuleIdentifier> suspiciousModules;
};

}  // namespace events
