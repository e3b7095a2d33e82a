#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace da
{

// A stored process as the cloud connect API describes it.
struct KorvanConnectProcess
{
    std::int64_t processId = 0;
    std::int32_t pid = 0;
    std::string commandLine;
    std::int32_t computerId = 0;
    std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1;
    std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256;
    std::u16string path;
    // The operating system's mandatory-label value (4096 low to 20480 protected).
    std::int32_t integrityLevel = 0;
    // -1 when the process has no parent stored.
    std::int64_t parentId = -1;
    std::optional<utils::TimePoint> startTime;
    std::u16string userName;
    std::u16string userSid;
    std::u16string workingDirectory;
    std::int32_t ancestorsCount = 0;
    std::int64_t moduleId = 0;
};

}  // namespace da
