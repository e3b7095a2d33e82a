/*
 * Answers property requests about one bound executable module. follow() has to come first: it
 * stores the module's hashes, from which the getters work. Texts, numbers and flags need load(),
 * which copies the module's record from the information cache on first use; hash() can fall back
 * on the bound hashes, and tags are fetched without a record. What has been fetched or derived is
 * kept until follow() takes another module. A getter returns false when it has no value, which is
 * different from a value of false or 0.
 */
#include "rules/providers/ModuleProviderState.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <utility>
#include <variant>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "events/model/CloudData.h"
#include "rules/providers/ModulePropertyTable.h"
#include "rules/providers/NamedIntegerValue.h"
#include "rules/providers/SignatureTypeNames.h"

namespace rules
{
namespace module_state_detail
{

// Module type flag bits.
constexpr std::uint32_t kFlagLibrary = 0x4;
constexpr std::uint32_t kFlagNative = 0x8;
constexpr std::uint32_t kFlagLibraryKinds = 0x3004;  // bits 2, 12 and 13 all mark libraries
constexpr std::uint32_t kFlagPe = 0x100;
constexpr std::uint32_t kFlagMacho = 0x200;
constexpr std::uint32_t kFlagElf = 0x400;

// Signature type of a trusted signer, whitelist kinds and the cloud status of a known-good module.
constexpr std::int32_t kSignatureTrusted = 90;
// These numbers have to agree with kWhitelistNames: a rule names its value through that table,
// while whitelist() answers with these constants.
constexpr std::uint32_t kWhitelistNone = 0;
constexpr std::uint32_t kWhitelistRepunet = 2;
constexpr std::uint32_t kWhitelistCertificate = 3;
constexpr std::uint32_t kCloudStatusGood = 1;

// Gives the raw bytes, not hexadecimal text, in the form parseHash() produces. The size is passed
// explicitly because a digest may contain zero bytes, which would otherwise end the string early.
template <std::size_t Size>
std::string digestBytes(const std::array<std::uint8_t, Size>& digest)
{
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Builds a new set because lowering changes the sort order and can make entries equal: "Foo" and
// "foo" become one entry.
std::set<std::u16string> loweredSet(const std::set<std::u16string>& texts)
{
    std::set<std::u16string> out;
    for (std::u16string text : texts)
    {
        utils::toLowerInPlace(text);
        out.insert(std::move(text));
    }
    return out;
}

// whitelist() derives only 0, 2 or 3; the value 1 has to come from a record that already carries
// it.
constexpr std::array<NamedIntegerValue, 4> kWhitelistNames{{
    {u"None", 0},
    {u"Authoritative", 1},
    {u"Repunet", 2},
    {u"Certificate", 3},
}};
constexpr std::array<NamedIntegerValue, 1> kFileOriginNames{{{u"RDP", 0}}};

}  // namespace module_state_detail

bool ModuleProviderState::parseNamedInteger(unsigned propertyIndex, std::u16string_view text, std::int64_t& value)
{
    using namespace module_state_detail;
    switch (propertyIndex)
    {
    case ModuleSignatureType:
        return lookupNamedInteger(kSignatureTypeNames, text, value);
    case ModuleWhitelist:
        return lookupNamedInteger(kWhitelistNames, text, value);
    case ModuleFileOrigin:
        return lookupNamedInteger(kFileOriginNames, text, value);
    default:
        return false;
    }
}

bool ModuleProviderState::parseHash(unsigned propertyIndex, std::u16string_view text, std::string& value)
{
    std::size_t digits = 0;
    switch (propertyIndex)
    {
    case ModuleSha1:
        digits = 40;
        break;
    case ModuleMd5:
        digits = 32;
        break;
    case ModuleSha256:
        digits = 64;
        break;
    default:
        return false;
    }
    // The length is checked before the conversion, so a digest of another kind is refused early:
    // 32 digits given for ModuleSha1 fail because 40 are required, and value stays untouched.
    if (text.size() != digits)
        return false;
    // A std::runtime_error from the conversion becomes false, so the caller sees a failed parse
    // and no exception.
    try
    {
        value = utils::fromHexWString(text);
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
    // Two digits make one byte, so 40 digits have to give 20 bytes, the length digestBytes()
    // produces for a SHA-1.
    return value.size() == digits / 2;
}

ModuleProviderState::ModuleProviderState(cloudutils::IModuleInfoCache* cache, utils::ITimeSource* timeSource,
                                         TagsFetch tags)
    : m_cache(cache), m_timeSource(timeSource), m_fetchTags(std::move(tags))
{
}

bool ModuleProviderState::follow(const utils::UniqueModuleIdentifier& module, std::int32_t computerId)
{
    // The previous binding stays in place here, so the false result is the caller's only sign that
    // the properties do not belong to this event.
    if (module.empty())
        return false;
    if (!module.matches(m_module))
    {
        m_module = module;
        m_computerId = computerId;
        // All of this was derived from the old module and has to go together. The two flags record
        // that a question was already asked, so one left true would keep the new module's tags or
        // file origin from being fetched.
        m_record.reset();
        m_texts.clear();
        m_signerNames.reset();
        m_tags.reset();
        m_tagsFetched = false;
        m_fileOriginFetched = false;
    }
    return !m_module.empty();
}

bool ModuleProviderState::load()
{
    if (m_record)
        return true;
    if (m_cache == nullptr || m_module.empty())
        return false;
    // The cache fills a local record, so a failed lookup leaves m_record empty and not half
    // filled.
    da::ModuleMetadata record(m_module);
    // A module the cache does not know is asked for again at the next request.
    if (!m_cache->getModuleMetadata(m_module, record))
        return false;
    m_record.emplace(std::move(record));
    return true;
}

// Null while no record is loaded or when its metadata is of another kind. The metadata is a
// variant, so this and machoMetadata() are never both non-null.
const da::PEMetadata* ModuleProviderState::peMetadata() const noexcept
{
    return m_record ? std::get_if<da::PEMetadata>(&m_record->moduleTypeMetadata) : nullptr;
}

const da::MachoMetadata* ModuleProviderState::machoMetadata() const noexcept
{
    return m_record ? std::get_if<da::MachoMetadata>(&m_record->moduleTypeMetadata) : nullptr;
}

// The record has to be loaded already, as text() makes sure, because several cases read m_record
// unchecked.
std::optional<std::u16string> ModuleProviderState::produceText(unsigned propertyIndex) const
{
    const da::PEMetadata* pe = peMetadata();
    const da::MachoMetadata* macho = machoMetadata();
    const auto fromPe = [pe](std::optional<std::u16string> da::FileVersionInfo::*member) {
        return pe != nullptr ? pe->fileVersionInfo.*member : std::nullopt;
    };
    switch (propertyIndex)
    {
    case ModuleSignerName:
        // A Mach-O module without a signer name answers with its signature text, the same one
        // ModuleMachoSignatureId gives.
        if (m_record->signerName)
            return m_record->signerName;
        return macho != nullptr ? macho->signature : std::nullopt;
    case ModuleCompanyName:
        return fromPe(&da::FileVersionInfo::companyName);
    case ModuleFileDescription:
        return fromPe(&da::FileVersionInfo::fileDescription);
    case ModuleProductName:
        return fromPe(&da::FileVersionInfo::productName);
    case ModuleFileVersion:
        return fromPe(&da::FileVersionInfo::fileVersion);
    case ModuleProductVersion:
        return fromPe(&da::FileVersionInfo::productVersion);
    case ModuleInternalName:
        return fromPe(&da::FileVersionInfo::internalName);
    case ModuleOriginalFileName:
        return fromPe(&da::FileVersionInfo::originalFileName);
    case ModulePackerName:
        return m_record->packerName;
    case ModuleSfxName:
        return m_record->sfxName;
    case ModuleMachoSignatureId:
        return macho != nullptr ? macho->signature : std::nullopt;
    case ModuleMachoUserId:
        if (macho == nullptr || !macho->fileSignatureInfo)
            return std::nullopt;
        return macho->fileSignatureInfo->userId;
    default:
        return std::nullopt;
    }
}

bool ModuleProviderState::text(unsigned propertyIndex, PropertyTypeView<PT_String>& view)
{
    // The index is tested first, so a property beyond the text range neither triggers a cache
    // lookup nor reaches m_texts. load() has to succeed before produceText() may run.
    if (propertyIndex > ModuleMachoUserId || !load())
        return false;
    const std::optional<std::u16string_view> found = m_texts.lookup(
        propertyIndex, [this, propertyIndex] { return produceText(propertyIndex); }, false);
    if (!found)
        return false;
    view.value = *found;
    return true;
}

bool ModuleProviderState::hash(unsigned propertyIndex, PropertyTypeView<PT_Hash>& view)
{
    using module_state_detail::digestBytes;
    // Known or not, the module's own hashes are those the event named.
    const bool loaded = load();
    const utils::UniqueModuleIdentifier& hashes = loaded ? m_record->identifier : m_module;
    switch (propertyIndex)
    {
    case ModuleSha1:
        if (!hashes.sha1)
            return false;
        view.value = digestBytes(*hashes.sha1);
        return true;
    case ModuleSha256:
        if (!hashes.sha256)
            return false;
        view.value = digestBytes(*hashes.sha256);
        return true;
    case ModuleMd5:
        // MD5 has no fallback: the bound identifier is not consulted for it, so a module without a
        // loaded record has none.
        if (!loaded || !m_record->md5)
            return false;
        view.value = digestBytes(*m_record->md5);
        return true;
    default:
        return false;
    }
}

// Needs a loaded record. A whitelist type in the record wins; otherwise it is derived from the
// cloud status first and the signature second. When the cloud request fails the result is unknown,
// even if the signature type is there.
std::optional<std::int64_t> ModuleProviderState::whitelist()
{
    using namespace module_state_detail;
    if (m_record->whitelistType)
        return *m_record->whitelistType;
    cloudutils::CloudData cloud;
    if (m_cache == nullptr || !m_cache->getModuleRepunet(m_module, cloud))
        return std::nullopt;
    // Status 1 with signature type 90 gives 2, since the cloud status is tested first. Without a
    // status, signature type 90 gives 3 and any other type 0. A status other than 1 with no
    // signature type gives 0, and with neither of them the value stays unknown.
    std::optional<std::uint32_t> derived;
    if (cloud.status && *cloud.status == kCloudStatusGood)
        derived = kWhitelistRepunet;
    else if (m_record->signatureType)
        derived = *m_record->signatureType == kSignatureTrusted ? kWhitelistCertificate : kWhitelistNone;
    else if (cloud.status)
        derived = kWhitelistNone;
    if (!derived)
        return std::nullopt;
    // Kept in the record copy, so the next request skips the cloud. An undecided result is not
    // stored and is tried again.
    m_record->whitelistType = derived;
    return *derived;
}

bool ModuleProviderState::integer(unsigned propertyIndex, PropertyTypeView<PT_Integer>& view)
{
    if (!load())
        return false;
    std::optional<std::int64_t> value;
    switch (propertyIndex)
    {
    case ModuleSignatureType:
        value = m_record->signatureType;
        break;
    case ModuleWhitelist:
        value = whitelist();
        break;
    case ModuleEmulationStatus:
        if (const da::PEMetadata* pe = peMetadata())
            value = pe->emulationStatus;
        break;
    case ModuleFileOrigin:
        // Asked once per bound module. An answer replaces the origin in the record, while no
        // answer leaves the record's own value; the flag is set in both cases, so a module without
        // an origin does not cause repeated requests.
        if (!m_fileOriginFetched && m_cache != nullptr)
        {
            if (std::optional<std::int32_t> origin = m_cache->getModuleFileOrigin(m_module, m_computerId))
                m_record->fileOrigin = origin;
            m_fileOriginFetched = true;
        }
        value = m_record->fileOrigin;
        break;
    case ModuleDaysSinceLastNearMiss:
        // With no report, or no clock to measure from, the largest integer stands for "never", so
        // a condition such as "more than 30 days" holds. Otherwise only full days count: a day and
        // a half gives 1.
        if (!m_record->lastNearMissReport || m_timeSource == nullptr)
            value = std::numeric_limits<std::int64_t>::max();
        else
            value = (m_timeSource->now() - *m_record->lastNearMissReport).count() / utils::kTicksPerDay;
        break;
    default:
        return false;
    }
    if (!value)
        return false;
    view.value = *value;
    return true;
}

bool ModuleProviderState::unsignedInteger(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>& view)
{
    if (!load())
        return false;
    std::optional<std::uint64_t> value;
    if (propertyIndex == ModuleFileSize)
        value = m_record->fileSize;
    else if (propertyIndex == ModuleForeskScore)
        value = m_record->foreskScore;
    if (!value)
        return false;
    view.value = *value;
    return true;
}

bool ModuleProviderState::flag(unsigned propertyIndex, PropertyTypeView<PT_Bool>& view)
{
    using namespace module_state_detail;
    if (!load())
        return false;
    // Handled before the module flags are examined, because it comes from the Mach-O metadata and
    // must work when the flags are absent.
    if (propertyIndex == ModuleMachoIsProtected)
    {
        const da::MachoMetadata* macho = machoMetadata();
        if (macho == nullptr || !macho->isMachoProtected)
            return false;
        view.value = *macho->isMachoProtected;
        return true;
    }
    // Without flags each remaining property is unknown, not false.
    if (!m_record->moduleFlags)
        return false;
    const std::uint32_t flags = *m_record->moduleFlags;
    // Native modules count as neither library nor executable. Flags 0x108 give native and PE only;
    // 0x104 gives a library, since 0x104 & 0x3004 is 4; 0x100 gives an executable. Executable just
    // means that no native or library bit is set, so flags of 0 also give true.
    const bool native = (flags & kFlagNative) != 0;
    switch (propertyIndex)
    {
    case ModuleIsDll:
        view.value = !native && (flags & kFlagLibraryKinds) != 0;
        return true;
    case ModuleIsExe:
        view.value = !native && (flags & kFlagLibraryKinds) == 0;
        return true;
    case ModuleIsNative:
        view.value = native;
        return true;
    case ModuleIsMacho:
        view.value = (flags & kFlagMacho) != 0;
        return true;
    case ModuleIsElf:
        view.value = (flags & kFlagElf) != 0;
        return true;
    case ModuleIsPe:
        view.value = (flags & kFlagPe) != 0;
        return true;
    default:
        return false;
    }
}

bool ModuleProviderState::strings(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>& view)
{
    if (propertyIndex == ModuleTags)
    {
        // The flag is set even when no tags come back, so a module without tags is asked about
        // once and not at each rule condition.
        if (!m_tagsFetched && m_cache != nullptr && m_fetchTags)
        {
            // Tags are compared as rule texts, in lower case.
            if (std::optional<std::set<std::u16string>> tags = m_fetchTags(*m_cache, m_module))
                m_tags = module_state_detail::loweredSet(*tags);
            m_tagsFetched = true;
        }
        if (!m_tags)
            return false;
        view.value = OrderedSetView<std::u16string>(*m_tags);
        return true;
    }
    if (propertyIndex != ModuleMachoSignerCns || !load())
        return false;
    // Lowered once per bound module; follow() discards the set together with the record it was
    // made from.
    if (!m_signerNames)
    {
        const da::MachoMetadata* macho = machoMetadata();
        if (macho == nullptr || !macho->fileSignatureInfo)
            return false;
        m_signerNames = module_state_detail::loweredSet(macho->fileSignatureInfo->signerCommonNames);
    }
    view.value = OrderedSetView<std::u16string>(*m_signerNames);
    return true;
}

}  // namespace rules
