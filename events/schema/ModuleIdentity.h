#pragma once

#include <optional>
#include <string_view>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace pbEvents
{
class UniqueModuleIdentifier;
}

namespace bundle
{

// Module identities of bundle records, as the UniqueModuleIdentifier value type.
class ModuleIdentity
{
public:
    // From a UniqueModuleIdentifier message: each hash when present. nullopt refuses the record:
    // a present hash shorter than its width (20 or 32 bytes); longer ones keep their first bytes.
    static std::optional<::utils::UniqueModuleIdentifier> fromMessage(const pbEvents::UniqueModuleIdentifier& umid);

    // From one of the deprecated bare SHA-1 fields: a SHA-1 and no SHA-256; nullopt when too short.
    static std::optional<::utils::UniqueModuleIdentifier> fromSha1(std::string_view sha1);
};

}  // namespace bundle
