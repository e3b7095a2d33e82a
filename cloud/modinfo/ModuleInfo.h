#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/utils/Ticks.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/CloudData.h"

namespace cloudutils
{

// A reputation answer as the module information keeps it: the record, when it was received by the
// wall clock (stored) and by the steady clock (kept in memory only).
struct RepunetRecord
{
    cloudutils::CloudData data;
    utils::TimePoint receivedAt{};
    std::chrono::steady_clock::time_point receivedSteady{};
};

// What the storage knows about one module.
struct ModuleInfo
{
    explicit ModuleInfo(da::ModuleMetadata moduleMetadata) : metadata(std::move(moduleMetadata)) {}

    da::ModuleMetadata metadata;
    std::optional<std::int64_t> storageValue;
    std::optional<std::uint8_t> safeFlag;
    std::optional<RepunetRecord> repunet;
    std::int64_t metadataVersion = 0;
    std::int64_t repunetVersion = 0;
};

// A module and the safe flag to give it.
struct ModuleSafeFlag
{
    utils::UniqueModuleIdentifier identifier;
    std::uint8_t flag = 0;
};

}  // namespace cloudutils
