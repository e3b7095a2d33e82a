/*
 * Works out the numbers that bound the storage of unprocessed bundles and the decoding of a single
 * bundle, taking each from the settings or from a default. computeStorageLimits works only from
 * its arguments: the caller supplies the memory size, the bytes already used and whether the
 * volumes are shared. Its percentages are still one per directory, and BundleStorageManager merges
 * those that fall on the same volume.
 */
#include "events/ingestion/BundleStorageLimits.h"

#include <unistd.h>

#include "common/config/ConfigurationManager.h"

namespace events
{

BundleStorageLimits computeStorageLimits(const utils::ConfigurationManager& configuration,
                                         const std::filesystem::path& unprocessedDirectory,
                                         const std::optional<LocalDatabaseDirectories>& localDatabaseDirectories,
                                         std::uint64_t initialUsed, std::uint64_t physicalMemoryMb, bool sameVolume)
{
    constexpr const char* kSection = "Server";
    const std::uint64_t memoryBytes =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(physicalMemoryMb)) * 1'048'576;

    BundleStorageLimits limits;
    limits.unprocessedDirectory = unprocessedDirectory;
    limits.initialUsed = initialUsed;
    if (localDatabaseDirectories)
    {
        // The setting is in bytes. Its default is a tenth of the memory, as the database server
        // shares this computer: 8192 MB gives 858,993,459 bytes.
        limits.maxSize = static_cast<std::uint64_t>(configuration.getSectionInt(
            kSection, "unprocessedBundlesMaxSize", static_cast<std::int64_t>(memoryBytes * 10 / 100)));
        limits.unprocessedFreePercent =
            configuration.getSectionInt(kSection, "discFreeSpaceRequiredPercentage", sameVolume ? 10 : 5);
        BundleStorageLimits::LocalDatabase database;
        database.temporaryDirectory = localDatabaseDirectories->first;
        database.temporaryFreePercent =
            configuration.getSectionInt(kSection, "localDatabaseTempDiscFreeSpaceRequiredPercentage", 3);
        database.dataDirectory = localDatabaseDirectories->second;
        database.dataFreePercent =
            configuration.getSectionInt(kSection, "localDatabaseDataDiscFreeSpaceRequiredPercentage", 3);
        limits.localDatabase = std::move(database);
    }
    else
    {
        // The general setting is read first because it serves as the default of the
        // external-database one. The order is therefore the specific key, then the general key,
        // then half of the memory: 4,294,967,296 bytes for 8192 MB.
        const std::int64_t maxSize = configuration.getSectionInt(kSection, "unprocessedBundlesMaxSize",
                                                                 static_cast<std::int64_t>(memoryBytes * 50 / 100));
        limits.maxSize = static_cast<std::uint64_t>(
            configuration.getSectionInt(kSection, "unprocessedBundlesMaxSizeForExternalDb", maxSize));
        const std::int64_t freePercent = configuration.getSectionInt(kSection, "discFreeSpaceRequiredPercentage", 5);
        limits.unprocessedFreePercent =
            configuration.getSectionInt(kSection, "discFreeSpaceRequiredPercentageExternalDb", freePercent);
    }
    return limits;
}

bundle::BundleDecodeLimits readBundleDecodeLimits(const utils::ConfigurationManager& configuration)
{
    using Limits = bundle::BundleDecodeLimits;
    // The check comes before the cast to unsigned, where -1 would otherwise turn into the largest
    // 64-bit value and lift the bound.
    const auto read = [&configuration](const char* key, std::uint64_t defaultValue) {
        const std::int64_t value =
            configuration.getSectionInt(Limits::kSettingSection, key, static_cast<std::int64_t>(defaultValue));
        return value < 1 ? defaultValue : static_cast<std::uint64_t>(value);
    };
    Limits limits;
    limits.maxBundleSize = read(Limits::kMaxBundleSizeSetting, Limits::kDefaultMaxBundleSize);
    limits.maxDecodedMemory = read(Limits::kMaxDecodedMemorySetting, Limits::kDefaultMaxDecodedMemory);
    return limits;
}

}  // namespace events

namespace corelib
{

std::uint64_t totalPhysicalMemoryMb()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 when it cannot tell, so such a result gives 0 instead of a product of
    // converted negatives. Otherwise 2,097,152 pages of 4096 bytes give 8192.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 1'048'576;
}

}  // namespace corelib
