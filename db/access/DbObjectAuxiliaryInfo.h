#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace da
{

// An object known by its database id and the name it is shown under.
struct NamedDbObject
{
    std::int64_t id = 0;
    ah::DatabaseObjectType type = ah::DatabaseObjectType::Executable;
    std::string displayName;

    friend bool operator==(const NamedDbObject&, const NamedDbObject&) = default;
};

// The digests of an executable; either may be unknown.
struct ModuleDigests
{
    std::optional<std::array<std::uint8_t, 20>> sha1;
    std::optional<std::array<std::uint8_t, 32>> sha256;

    bool empty() const noexcept { return !sha1 && !sha256; }
    friend bool operator==(const ModuleDigests&, const ModuleDigests&) = default;
};

// A process known by id whose module is named only by its executable's digests.
struct ProcessReference
{
    std::int64_t id = 0;
    std::int32_t systemProcessId = 0;
    ModuleDigests digests;

    friend bool operator==(const ProcessReference&, const ProcessReference&) = default;
};

// One related object of a detection: nothing, a process reference, a module known by digests, or a
// named object. Digest-only entries are resolved later to module ids and names.
struct DbObjectAuxiliaryInfo
{
    using Value = std::variant<std::monostate, ProcessReference, ModuleDigests, NamedDbObject>;

    Value value;

    bool empty() const noexcept { return value.index() == 0; }
    // Appends the digests of a process reference or a digest-only module; other objects append nothing.
    void extractHash(std::vector<utils::UniqueModuleIdentifier>& out) const;

    friend bool operator==(const DbObjectAuxiliaryInfo&, const DbObjectAuxiliaryInfo&) = default;
};

}  // namespace da
