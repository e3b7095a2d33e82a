#pragma once

#include <optional>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/ModuleMetadata.h"

namespace da
{

// Copies each digest the target lacks and the source has; true when anything was copied. The event store
// writer completes a module's identity this way when a later sighting knows more of it.
bool fillMissingDigests(const utils::UniqueModuleIdentifier& source, utils::UniqueModuleIdentifier& target);

// Both absent, or both present with the same optional name and the same names in the same order.
bool equalsNameAndSet(const std::optional<MachoFileSignatureInfo>& a, const std::optional<MachoFileSignatureInfo>& b);

}  // namespace da
