/*
 * Builds module identities from raw hash bytes and gives up the whole identity when a hash that is
 * present is too short.
 */
#include "events/schema/ModuleIdentity.h"

#include "events/schema/FixedBytes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

std::optional<::utils::UniqueModuleIdentifier> ModuleIdentity::fromMessage(const pbEvents::UniqueModuleIdentifier& umid)
{
    ::utils::UniqueModuleIdentifier identity;
    // A message with neither hash is not refused: it yields the identity as default-constructed.
    if (umid.has_sha1())
    {
        identity.sha1 = takeFixed<20>(umid.sha1());
        if (!identity.sha1)
            return std::nullopt;
    }
    if (umid.has_sha256())
    {
        identity.sha256 = takeFixed<32>(umid.sha256());
        // A short SHA-256 refuses the record even when its SHA-1 was good.
        if (!identity.sha256)
            return std::nullopt;
    }
    return identity;
}

std::optional<::utils::UniqueModuleIdentifier> ModuleIdentity::fromSha1(std::string_view sha1)
{
    auto hash = takeFixed<20>(sha1);
    if (!hash)
        return std::nullopt;
    return ::utils::UniqueModuleIdentifier(std::move(hash), std::nullopt);
}

}  // namespace bundle
