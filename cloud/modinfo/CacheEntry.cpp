/*
 * Changes a cache entry by building a new record and swapping the pointer. Each published change
 * raises its version by one, and a refused one returns the current version with changed false. The
 * caller holds the cache's lock.
 */
#include "cloud/modinfo/CacheEntry.h"

#include "common/memory/LoggingMemoryResource.h"

namespace cloudutils
{

CloudDataPtr makeSharedCloudData(const cloudutils::CloudData& data)
{
    return std::allocate_shared<cloudutils::CloudData>(vqalloc::track::LoggingAllocator<cloudutils::CloudData>{}, data);
}

CacheEntry::Update CacheEntry::updateMetadata(const utils::UniqueModuleIdentifier& identifier,
                                              const std::function<bool(da::ModuleMetadata*)>& edit)
{
    // Without metadata and identifier there is nothing to describe, so edit is not even called.
    if (!metadata && identifier.empty())
        return {metadataVersion, false};
    const bool fresh = !metadata;
    // Editing a copy means that an edit that throws or returns false leaves existing metadata as
    // it was.
    da::ModuleMetadata copy = fresh ? da::ModuleMetadata(identifier) : *metadata;
    const bool edited = edit(&copy);
    if (!edited && !fresh)
        return {metadataVersion, false};
    metadata = da::makeSharedModuleMetadata(std::move(copy));
    return {++metadataVersion, true};
}

CacheEntry::Update CacheEntry::updateRepunet(const RepunetRecord& record)
{
    // With a record stored at time 100, one from 90 is refused; another from 100 is taken only if
    // its data differ.
    if (repunet &&
        (record.receivedAt < repunetReceivedAt || (record.receivedAt == repunetReceivedAt && *repunet == record.data)))
        return {repunetVersion, false};
    cloudutils::CloudData data = record.data;
    if (!data.absoluteAgeTimestamp && repunet && repunet->absoluteAgeTimestamp)
        data.absoluteAgeTimestamp = repunet->absoluteAgeTimestamp;
    repunet = makeSharedCloudData(data);
    repunetReceivedAt = record.receivedAt;
    repunetReceivedSteady = record.receivedSteady;
    return {++repunetVersion, true};
}

}  // namespace cloudutils
