#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/modinfo/ModuleInfo.h"

namespace cloudutils
{

using CloudDataPtr = std::shared_ptr<const cloudutils::CloudData>;

// What the module information cache keeps for one module. The metadata and the reputation record are
// immutable once published: an update replaces the pointer, so readers holding one never see it change.
// Guarded by the cache's lock.
struct CacheEntry
{
    using SteadyTime = std::chrono::steady_clock::time_point;

    // The version an update produced and whether it changed anything.
    struct Update
    {
        std::int64_t version = 0;
        bool changed = false;
    };

    SteadyTime lastAccess{};
    bool targetsLoaded = false;
    std::vector<std::int32_t> safeFlagTargets;
    std::optional<std::uint8_t> safeFlag;
    da::ModuleMetadataPtr metadata;
    std::optional<std::int64_t> storageValue;
    CloudDataPtr repunet;
    utils::TimePoint repunetReceivedAt{};
    utils::TimePoint lastOnDemandQuery{};
    SteadyTime repunetReceivedSteady{};
    std::int64_t metadataVersion = 0;
    std::int64_t repunetVersion = 0;

    // Runs edit on a private copy of the metadata (new metadata of the identifier alone when there is
    // none) and publishes the copy when edit returned true or the metadata is new, counting the version
    // up. Without metadata and without any hash nothing happens.
    Update updateMetadata(const utils::UniqueModuleIdentifier& identifier,
                          const std::function<bool(da::ModuleMetadata*)>& edit);
    // Takes the record unless the stored one is newer, or as old and equal. A record without a first-seen
    // time keeps the previous one's.
    Update updateRepunet(const RepunetRecord& record);
};

using CacheEntryPtr = std::shared_ptr<CacheEntry>;

// A reputation record in the tracked memory of CloudData.
CloudDataPtr makeSharedCloudData(const cloudutils::CloudData& data);

}  // namespace cloudutils
