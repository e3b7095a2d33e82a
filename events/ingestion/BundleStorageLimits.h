#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "events/schema/BundleDecodeLimits.h"

namespace utils
{
class ConfigurationManager;
}

namespace events
{

// Where the database server keeps its files, when it runs on this computer: {temporary, data}.
using LocalDatabaseDirectories = std::pair<std::filesystem::path, std::filesystem::path>;

struct BundleStorageLimits
{
    struct LocalDatabase
    {
        std::filesystem::path temporaryDirectory;
        std::int64_t temporaryFreePercent = 0;
        std::filesystem::path dataDirectory;
        std::int64_t dataFreePercent = 0;
    };

    std::filesystem::path unprocessedDirectory;
    std::int64_t unprocessedFreePercent = 0;
    std::uint64_t maxSize = 0;
    std::uint64_t initialUsed = 0;
    std::optional<LocalDatabase> localDatabase;
};

// The limits from the "Server" settings. sameVolume tells whether the unprocessed directory shares the
// database's temporary directory's volume (only looked at with a local database).
BundleStorageLimits computeStorageLimits(const utils::ConfigurationManager& configuration,
                                         const std::filesystem::path& unprocessedDirectory,
                                         const std::optional<LocalDatabaseDirectories>& localDatabaseDirectories,
                                         std::uint64_t initialUsed, std::uint64_t physicalMemoryMb, bool sameVolume);

// The bounds on decoding one bundle, from the "Server" settings; a value below 1 keeps the default.
bundle::BundleDecodeLimits readBundleDecodeLimits(const utils::ConfigurationManager& configuration);

}  // namespace events

namespace corelib
{

// Total physical memory of this computer in mebibytes.
std::uint64_t totalPhysicalMemoryMb();

}  // namespace corelib
