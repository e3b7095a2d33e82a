#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace da
{

// The reputation columns of a stored module. The received time is kept as the UTC calendar fields the
// column holds.
struct ModuleRepunetInfo
{
    std::tm received{};
    std::optional<std::uint32_t> age;
    std::optional<std::uint32_t> reputation;
    std::optional<std::uint32_t> status;
    std::optional<std::uint64_t> volume;
    std::optional<utils::TimePoint> absoluteAgeTimestamp;
};

// One stored module as the module information cache reads it. Texts are UTF-8. The seven texts and the
// type number are the version-resource columns; Mach-O modules keep their metadata in the same columns,
// told apart by the module flags.
struct StoredModuleMetadata
{
    utils::UniqueModuleIdentifier identifier;
    std::optional<std::uint64_t> fileSize;
    std::array<std::optional<std::string>, 7> texts;
    std::optional<std::uint32_t> typeNumber;
    std::optional<std::string> packerName;
    std::optional<std::string> sfxName;
    std::optional<std::string> signerName;
    std::optional<std::int32_t> signatureType;
    std::optional<std::uint32_t> whitelistType;
    std::optional<std::uint32_t> moduleFlags;
    std::optional<std::tm> lastNearMissReport;
    std::optional<std::uint32_t> score;
    std::optional<ModuleRepunetInfo> repunet;
    std::int64_t metadataVersion = 0;
    std::int64_t repunetVersion = 0;
};

// One element of a batch read of stored modules.
struct ModuleCachedData
{
    StoredModuleMetadata metadata;
};

// The reputation of one module as it is written; received is UTC calendar fields.
struct CloudInfo
{
    utils::UniqueModuleIdentifier identifier;
    std::tm received{};
    std::optional<std::uint32_t> age;
    std::optional<std::uint32_t> reputation;
    std::optional<std::uint32_t> status;
    std::optional<std::uint64_t> volume;
    std::optional<utils::TimePoint> absoluteAgeTimestamp;
};

// Orders UTF-16 texts without regard to letter case (simple per-unit folding of the Latin letters).
struct CaseInsensitiveU16Less
{
    bool operator()(const std::u16string& left, const std::u16string& right) const noexcept;
};

// Tag names of one module, ordered without regard to case.
using ModuleTagSet = std::set<std::u16string, CaseInsensitiveU16Less>;

// One web-console user. userSystemClass: 1 for the built-in user, 2 for system users, 0 for the others.
struct WebConsoleUserEx
{
    boost::uuids::uuid uuid{};
    std::string name;
    std::int32_t userSystemClass = 0;
};

}  // namespace da
