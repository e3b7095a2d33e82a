/*
 * Translates module metadata between its in-memory alternatives and the single PE-shaped record
 * that is stored. Mach-O values borrow PE fields on the way out, and the module flags decide on
 * the way back how those fields are read. Both directions walk the same slot table, so reordering
 * it would change the meaning of records already stored.
 */
#include "db/access/ModuleMetadata.h"

#include "common/memory/LoggingMemoryResource.h"

#include <array>

namespace da
{

namespace
{

// The five stored slots that carry a Mach-O module's signer names, in order.
constexpr std::array kSignerSlots{&FileVersionInfo::productName, &FileVersionInfo::fileVersion,
                                  &FileVersionInfo::productVersion, &FileVersionInfo::internalName,
                                  &FileVersionInfo::originalFileName};

}  // namespace

PEMetadata PEMetadata::fromMachoMetadata(const MachoMetadata& macho)
{
    PEMetadata stored;
    if (macho.isMachoProtected)
    {
        stored.emulationStatus = *macho.isMachoProtected ? 1u : 0u;
    }
    stored.fileVersionInfo.companyName = macho.signature;
    if (macho.fileSignatureInfo)
    {
        stored.fileVersionInfo.fileDescription = macho.fileSignatureInfo->userId;
        auto slot = kSignerSlots.begin();
        // The set iterates in sorted order, so signers "A" and "B" land in productName and
        // fileVersion, and with six names the last in order is dropped.
        for (const auto& name : macho.fileSignatureInfo->signerCommonNames)
        {
            if (slot == kSignerSlots.end())
            {
                break;  // the stored record has room for five signers
            }
            stored.fileVersionInfo.*(*slot) = name;
            ++slot;
        }
    }
    return stored;
}

bool PEMetadata::empty() const
{
    // Presence counts, not value: a status of 0 makes the record non-empty, so an unprotected
    // Mach-O module is still read back.
    return !emulationStatus && fileVersionInfo == FileVersionInfo{};
}

ModuleTypeMetadata ModuleTypeMetadata::fromStored(const PEMetadata& stored, std::optional<std::uint32_t> moduleFlags)
{
    if (stored.empty() || !moduleFlags)
    {
        return {};
    }
    // The PE bit is tested first, so flags of 0x300, with both bits set, give PE metadata.
    if (*moduleFlags & kModuleFlagPe)
    {
        return stored;
    }
    if (!(*moduleFlags & kModuleFlagMacho))
    {
        return {};
    }

    MachoMetadata macho;
    if (stored.emulationStatus)
    {
        macho.isMachoProtected = *stored.emulationStatus != 0;
    }
    const auto& info = stored.fileVersionInfo;
    macho.signature = info.companyName;
    // A record holding only the emulation status leaves fileSignatureInfo unset.
    if (info != FileVersionInfo{})
    {
        MachoFileSignatureInfo signatureInfo;
        signatureInfo.userId = info.fileDescription;
        for (auto slot : kSignerSlots)
        {
            // Unset slots are skipped rather than ending the loop, and the set merges equal names.
            if (info.*slot)
            {
                signatureInfo.signerCommonNames.insert(*(info.*slot));
            }
        }
        macho.fileSignatureInfo = std::move(signatureInfo);
    }
    return macho;
}

PEMetadata ModuleTypeMetadata::toStored() const
{
    if (const auto* pe = std::get_if<PEMetadata>(this))
    {
        return *pe;
    }
    if (const auto* macho = std::get_if<MachoMetadata>(this))
    {
        return PEMetadata::fromMachoMetadata(*macho);
    }
    return {};
}

ModuleMetadata::ModuleMetadata(utils::UniqueModuleIdentifier identifier) : identifier(std::move(identifier)) {}

ModuleMetadataPtr makeSharedModuleMetadata(ModuleMetadata metadata)
{
    return std::allocate_shared<ModuleMetadata>(vqalloc::track::LoggingAllocator<ModuleMetadata>{},
                                                std::move(metadata));
}

std::string_view fileOriginName(std::int32_t code)
{
    // The view points at a string literal, so it stays valid for the whole run.
    return code == 0 ? std::string_view("RDP") : std::string_view{};
}

}  // namespace da
