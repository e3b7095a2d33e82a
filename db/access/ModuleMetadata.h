#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace da
{

// The version resource of a PE file.
struct FileVersionInfo
{
    std::optional<std::u16string> companyName;
    std::optional<std::u16string> fileDescription;
    std::optional<std::u16string> productName;
    std::optional<std::u16string> fileVersion;
    std::optional<std::u16string> productVersion;
    std::optional<std::u16string> internalName;
    std::optional<std::u16string> originalFileName;

    bool operator==(const FileVersionInfo&) const = default;
};

struct MachoMetadata;

// PE specific metadata. The database keeps the metadata of Mach-O modules in this same shape.
struct PEMetadata
{
    std::optional<std::uint32_t> emulationStatus;
    FileVersionInfo fileVersionInfo;

    // The stored form of Mach-O metadata.
    static PEMetadata fromMachoMetadata(const MachoMetadata& macho);

    bool empty() const;
    bool operator==(const PEMetadata&) const = default;
};

struct MachoFileSignatureInfo
{
    std::optional<std::u16string> userId;
    std::set<std::u16string> signerCommonNames;

    bool operator==(const MachoFileSignatureInfo&) const = default;
};

struct MachoMetadata
{
    std::optional<bool> isMachoProtected;
    std::optional<std::u16string> signature;
    std::optional<MachoFileSignatureInfo> fileSignatureInfo;

    bool operator==(const MachoMetadata&) const = default;
};

// Module kind bits of ModuleMetadata::moduleFlags.
inline constexpr std::uint32_t kModuleFlagPe = 0x100;
inline constexpr std::uint32_t kModuleFlagMacho = 0x200;

// PE or Mach-O specific metadata, or none.
struct ModuleTypeMetadata : std::variant<std::monostate, PEMetadata, MachoMetadata>
{
    using std::variant<std::monostate, PEMetadata, MachoMetadata>::variant;

    // Reads the stored record back by the module's kind bits; none for an empty record or when
    // the flags name neither kind.
    static ModuleTypeMetadata fromStored(const PEMetadata& stored, std::optional<std::uint32_t> moduleFlags);
    // The record the database keeps for this metadata.
    PEMetadata toStored() const;
};

// Everything the agent reports about one executable module.
class ModuleMetadata
{
public:
    explicit ModuleMetadata(utils::UniqueModuleIdentifier identifier);
    ModuleMetadata(const ModuleMetadata&) = default;
    ModuleMetadata(ModuleMetadata&&) = default;
    ModuleMetadata& operator=(const ModuleMetadata&) = default;
    // Member by member; when both hold the same type metadata alternative its members are moved
    // over, otherwise the target's alternative is replaced (std::variant's own move assignment).
    ModuleMetadata& operator=(ModuleMetadata&&) = default;

    utils::UniqueModuleIdentifier identifier;
    std::optional<std::array<std::uint8_t, 16>> md5;
    std::optional<std::u16string> packerName;
    std::optional<std::u16string> sfxName;
    std::u16string originEmailSender;
    std::u16string originEmailReceiver;
    std::u16string originEmailSubject;
    std::optional<utils::TimePoint> originEmailReceivedAt;
    utils::UniqueModuleIdentifier originParent;
    std::optional<std::int32_t> fileOrigin;
    std::optional<std::uint32_t> whitelistType;
    std::optional<std::uint64_t> fileSize;
    std::optional<std::u16string> signerName;
    std::optional<std::int32_t> signatureType;
    std::optional<std::uint32_t> moduleFlags;
    std::optional<utils::TimePoint> lastNearMissReport;
    std::optional<std::uint32_t> foreskScore;
    std::optional<std::array<std::uint8_t, 20>> certSha1;
    ModuleTypeMetadata moduleTypeMetadata;
};

using ModuleMetadataPtr = std::shared_ptr<const ModuleMetadata>;

// A shared metadata value made together with its control block in the tracked memory of
// ModuleMetadata.
ModuleMetadataPtr makeSharedModuleMetadata(ModuleMetadata metadata);

// The name of a file-origin code ("RDP" for 0); empty for any other code.
std::string_view fileOriginName(std::int32_t code);

// A file-origin code as text: fmt::format("{:>5}", FileOriginCode{0}) gives "  RDP".
struct FileOriginCode
{
    std::int32_t code;
};

}  // namespace da

template <>
struct fmt::formatter<da::FileOriginCode> : fmt::formatter<std::string_view>
{
    template <typename FormatContext>
    auto format(da::FileOriginCode origin, FormatContext& ctx) const
    {
        return fmt::formatter<std::string_view>::format(da::fileOriginName(origin.code), ctx);
    }
};
