#pragma once

#include "events/model/PrefixedPath.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rules
{

// The administrator's reputation exceptions and trust level, from the role's section ("Server" on
// the server, "Agent" otherwise).
struct ReputationSettings
{
    // A macOS signature id entry: compared whole or as a prefix.
    struct MacEntry
    {
        std::u16string text;
        bool prefix = false;

        friend bool operator==(const MacEntry&, const MacEntry&) = default;
    };

    std::vector<std::u16string> originalFileNames;      // "ReputationExceptions"
    std::optional<std::int32_t> signatureTypeBelow;     // "ReputationExceptionsSignatureTypeEnum"
    std::vector<std::u16string> signerNames;            // "ReputationExceptionsSignerName"
    std::vector<events::PrefixedPath> linuxImagePaths;  // "ReputationExceptionsLinux"
    std::vector<MacEntry> macSignatureIds;              // whole ids first, then prefixes
    std::int32_t trustLevel = 8;                        // "ReputationTrustLevel"
};

}  // namespace rules
