#pragma once

#include <optional>
#include <string_view>

#include "events/schema/FixedBytes.h"

namespace pbEvents
{
class UniqueModuleIdentifier;
}

namespace bundle
{

// A module's identity as a bundle gives it: a SHA-1 and a SHA-256, each optional.
struct ModuleIdentity
{
    std::optional<Sha1> sha1;
    std::optional<Sha256> sha256;

    bool empty() const noexcept { return !sha1 && !sha256; }
    friend bool operator==(const ModuleIdentity&, const ModuleIdentity&) = default;

    // From a UniqueModuleIdentifier message: each hash when present. nullopt refuses the record:
    // a present hash shorter than its width.
    static std::optional<ModuleIdentity> fromMessage(const pbEvents::UniqueModuleIdentifier& umid);

    // From one of the deprecated bare SHA-1 fields: a SHA-1 and no SHA-256; nullopt when too short.
    static std::optional<ModuleIdentity> fromSha1(std::string_view sha1);
};

}  // namespace bundle
