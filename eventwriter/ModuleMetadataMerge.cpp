/*
 * Folds one module metadata record into another, field by field, with a small helper for each
 * merge policy: fill a gap, take a differing value, or combine flags. Each helper returns whether
 * it wrote, and mergeModuleMetadata ORs those answers together. The order matters in one place:
 * flags merge before the type data, because the merged flags choose which kind of type data is
 * accepted.
 */
#include "eventwriter/ModuleMetadataMerge.h"

#include <cstdint>
#include <optional>
#include <variant>

#include "db/access/ModuleMetadata.h"

namespace eventwriter::module_metadata_merge_detail
{

// Used when the source has no sign type; with this value the signer name is cleared.
constexpr std::int32_t kSignTypeNone = 70;
// Top bit of the flag word, set when the value would be negative as a signed 32-bit number.
constexpr std::uint32_t kNegativeFlags = 0x80000000u;

// A gap of the target is filled; a present value is never replaced.
template <typename T>
bool fillGap(std::optional<T>& target, const std::optional<T>& source)
{
    if (target || !source)
        return false;
    target = source;
    return true;
}

// The source's value wins when it has one that differs.
template <typename T>
bool takeDiffering(std::optional<T>& target, const std::optional<T>& source)
{
    if (!source || target == source)
        return false;
    target = source;
    return true;
}

// These texts have no optional around them, so an empty string counts as the gap.
bool fillText(std::u16string& target, const std::u16string& source)
{
    if (!target.empty() || source.empty())
        return false;
    target = source;
    return true;
}

// Both hashes are filled before the results are combined; a direct || of the two calls would skip
// SHA-256 whenever SHA-1 was filled.
bool mergeIdentifier(utils::UniqueModuleIdentifier& target, const utils::UniqueModuleIdentifier& source)
{
    const bool sha1 = fillGap(target.sha1, source.sha1);
    const bool sha256 = fillGap(target.sha256, source.sha256);
    return sha1 || sha256;
}

bool mergeFlags(std::optional<std::uint32_t>& target, const std::optional<std::uint32_t>& source)
{
    if (!source || target == source)
        return false;
    // An empty target takes the source as it is, top bit included.
    if (!target)
    {
        target = source;
        return true;
    }
    // With both values present, a source with the top bit never gets in, and a target with it is
    // replaced rather than combined. For example, target 0x5 with source 0x3 gives 0x7, while
    // target 0x80000001 with source 0x3 gives 0x3.
    const bool targetNegative = (*target & kNegativeFlags) != 0;
    const bool sourceNegative = (*source & kNegativeFlags) != 0;
    if (sourceNegative)
        return false;
    const std::uint32_t merged = targetNegative ? *source : (*target | *source);
    if (merged == *target)
        return false;
    target = merged;
    return true;
}

bool mergeVersion(da::FileVersionInfo& target, const da::FileVersionInfo& source)
{
    bool changed = false;
    changed |= takeDiffering(target.companyName, source.companyName);
    changed |= takeDiffering(target.fileDescription, source.fileDescription);
    changed |= takeDiffering(target.productName, source.productName);
    changed |= takeDiffering(target.fileVersion, source.fileVersion);
    changed |= takeDiffering(target.productVersion, source.productVersion);
    changed |= takeDiffering(target.internalName, source.internalName);
    changed |= takeDiffering(target.originalFileName, source.originalFileName);
    return changed;
}

bool mergeTypeData(da::ModuleMetadata& target, const da::ModuleMetadata& source)
{
    // Without flags on the target no kind can be chosen, so the source's type data is left out.
    if (!target.moduleFlags)
        return false;
    const std::uint32_t flags = *target.moduleFlags;
    const auto* sourceMacho = std::get_if<da::MachoMetadata>(&source.moduleTypeMetadata);
    const auto* sourcePe = std::get_if<da::PEMetadata>(&source.moduleTypeMetadata);
    if ((flags & da::kModuleFlagMacho) != 0 && sourceMacho)
    {
        auto* targetMacho = std::get_if<da::MachoMetadata>(&target.moduleTypeMetadata);
        if (!targetMacho)
        {
            // The target holds no Mach-O data, so the whole record is copied; merging by field
            // needs the same kind on both sides.
            target.moduleTypeMetadata = *sourceMacho;
            return true;
        }
        bool changed = takeDiffering(targetMacho->isMachoProtected, sourceMacho->isMachoProtected);
        changed |= takeDiffering(targetMacho->signature, sourceMacho->signature);
        changed |= takeDiffering(targetMacho->fileSignatureInfo, sourceMacho->fileSignatureInfo);
        return changed;
    }
    // Reached also when the Mach-O flag is set but the source holds no Mach-O data.
    if ((flags & da::kModuleFlagPe) != 0 && sourcePe)
    {
        auto* targetPe = std::get_if<da::PEMetadata>(&target.moduleTypeMetadata);
        if (!targetPe)
        {
            target.moduleTypeMetadata = *sourcePe;
            return true;
        }
        bool changed = takeDiffering(targetPe->emulationStatus, sourcePe->emulationStatus);
        changed |= mergeVersion(targetPe->fileVersionInfo, sourcePe->fileVersionInfo);
        return changed;
    }
    return false;
}

}  // namespace eventwriter::module_metadata_merge_detail

namespace eventwriter
{

bool mergeModuleMetadata(da::ModuleMetadata& target, const da::ModuleMetadata& source, bool takeSignature)
{
    using namespace module_metadata_merge_detail;
    bool changed = fillGap(target.md5, source.md5);
    changed |= mergeIdentifier(target.identifier, source.identifier);
    changed |= takeDiffering(target.packerName, source.packerName);
    changed |= takeDiffering(target.sfxName, source.sfxName);
    changed |= takeDiffering(target.fileSize, source.fileSize);
    changed |= takeDiffering(target.fileOrigin, source.fileOrigin);
    if (takeSignature)
    {
        const std::int32_t type = source.signatureType.value_or(kSignTypeNone);
        target.signatureType = type;
        if (type == kSignTypeNone)
            target.signerName.reset();
        else
            target.signerName = source.signerName;
        // Set even when type and signer equal the old ones, so a call that takes the signature
        // always answers true.
        changed = true;
    }
    changed |= mergeFlags(target.moduleFlags, source.moduleFlags);
    changed |= fillText(target.originEmailSender, source.originEmailSender);
    changed |= fillText(target.originEmailReceiver, source.originEmailReceiver);
    changed |= fillText(target.originEmailSubject, source.originEmailSubject);
    changed |= takeDiffering(target.originEmailReceivedAt, source.originEmailReceivedAt);
    changed |= takeDiffering(target.whitelistType, source.whitelistType);
    changed |= mergeIdentifier(target.originParent, source.originParent);
    // Needs the flags merged above: a kind bit that came from the source just now already counts
    // here.
    changed |= mergeTypeData(target, source);
    changed |= takeDiffering(target.lastNearMissReport, source.lastNearMissReport);
    changed |= takeDiffering(target.foreskScore, source.foreskScore);
    changed |= takeDiffering(target.certSha1, source.certSha1);

    // The flags name the kind of the type data the record holds.
    if (std::holds_alternative<da::PEMetadata>(target.moduleTypeMetadata))
        target.moduleFlags = target.moduleFlags.value_or(0) | da::kModuleFlagPe;
    else if (std::holds_alternative<da::MachoMetadata>(target.moduleTypeMetadata))
        target.moduleFlags = target.moduleFlags.value_or(0) | da::kModuleFlagMacho;
    return changed;
}

}  // namespace eventwriter
