/*
 * Formats a module's metadata and its cloud reputation as runs of `name = value` pairs.
 * `moduleMetadataText` and `reputationText` each make one fmt call whose arguments come mostly
 * from small helpers, which turn an absent optional into the same word. The functions share no
 * mutable state, so they can be called in any order. The text is built whole, so a failure while
 * formatting one value leaves the caller without any of it.
 */
#include "rules/explain/ModuleDescriptionText.h"

#include <chrono>
#include <ctime>
#include <variant>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "rules/actions/ModuleReputationProperties.h"

namespace rules
{
namespace
{

constexpr const char* kDescriptionNone = "NONE";
// The calendar conversion of the times in texts accepts 1969-12-31 12:00:00 to 3001-01-19 21:59:59 UTC.
constexpr std::time_t kDescriptionEarliestTime = -43200;
constexpr std::time_t kDescriptionLatestTime = 32536850399;

template <typename T>
std::string describedNumber(const std::optional<T>& value)
{
    return value ? fmt::format("{}", *value) : std::string(kDescriptionNone);
}

std::string describedText(const std::optional<std::u16string>& value)
{
    // A present but empty string is written as nothing, which keeps it apart from an absent one.
    return value ? utils::toUtf8(*value) : std::string(kDescriptionNone);
}

template <std::size_t N>
std::string describedDigest(const std::optional<std::array<std::uint8_t, N>>& digest)
{
    // Three outcomes: NONE when absent, the null text when present but all zero, otherwise 2 * N
    // digits.
    return digest ? diagnosticHashText(digest->data(), N) : std::string(kDescriptionNone);
}

std::string describedTime(const std::optional<utils::TimePoint>& time)
{
    if (!time)
        return kDescriptionNone;
    const std::int64_t ticks = time->time_since_epoch().count();
    // A second is 10,000,000 ticks, and the division cuts toward zero: 15,000,000 ticks give 1,
    // written as 1970-01-01 00:00:01.
    const auto seconds = static_cast<std::time_t>(ticks / 10'000'000);
    // Checked before the conversion; one time out of range makes the whole of `moduleMetadataText`
    // throw, while an absent time does not.
    if (seconds < kDescriptionEarliestTime || seconds > kDescriptionLatestTime)
        throw fmt::format_error("time_t value out of range");
    return fmt::format("{:%F %T}", fmt::gmtime(seconds));
}

const char* whitelistTypeName(std::uint32_t code)
{
    switch (code)
    {
    case 1:
        return "Scanner";
    case 2:
        return "Repunet";
    case 3:
        return "Certificate";
    // Unlisted codes, 0 among them, read None, distinct from the NONE that the caller writes for
    // an absent type.
    default:
        return "None";
    }
}

const char* signTypeName(std::int32_t code)
{
    // Code 70 reads None, an unlisted code Unknown, and an absent one NONE in the caller.
    switch (code)
    {
    case 90:
        return "Trusted";
    case 80:
        return "Valid";
    case 70:
        return "None";
    case 75:
        return "Adhoc";
    case 60:
        return "Invalid";
    default:
        return "Unknown";
    }
}

std::string fileVersionText(const da::FileVersionInfo& info)
{
    return fmt::format("companyName = {}, fileDescription = {}, productName = {}, fileVersion = {}, "
                       "productVersion = {}, internalName = {}, originalFileName = {}",
                       describedText(info.companyName), describedText(info.fileDescription),
                       describedText(info.productName), describedText(info.fileVersion),
                       describedText(info.productVersion), describedText(info.internalName),
                       describedText(info.originalFileName));
}

std::string moduleTypeText(const da::ModuleTypeMetadata& metadata)
{
    // `std::get_if` gives null for another alternative, so the types are tried in turn. The
    // version fields are written even when absent, each as NONE.
    if (const auto* pe = std::get_if<da::PEMetadata>(&metadata))
        return fmt::format("PEMetadata = (emulationStatus = {}, fileVersionInfo = ({}))",
                           describedNumber(pe->emulationStatus), fileVersionText(pe->fileVersionInfo));
    if (const auto* macho = std::get_if<da::MachoMetadata>(&metadata))
        return fmt::format("MachoMetadata = (machoIsProtected = {}, signatureId = {})",
                           macho->isMachoProtected ? (*macho->isMachoProtected ? "true" : "false") : kDescriptionNone,
                           describedText(macho->signature));
    // No metadata, or a record left without any: agent data is described, never thrown on.
    return kDescriptionNone;
}

}  // namespace

std::string diagnosticHashText(const std::uint8_t* bytes, std::size_t size)
{
    // Stays true for a size of 0, so an empty digest gets the null text as well. Bytes 00 0A FF
    // give 000AFF, as the width of 2 keeps leading zeros.
    bool allZero = true;
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
    {
        allZero = allZero && bytes[i] == 0;
        fmt::format_to(std::back_inserter(text), "{:02X}", bytes[i]);
    }
    return allZero ? std::string("<null>") : text;
}

std::string moduleMetadataText(const da::ModuleMetadata& metadata)
{
    // The parent's SHA-1 is always written as its digits, zeros included.
    std::string parentSha1 = kDescriptionNone;
    if (metadata.originParent.sha1)
    {
        // Removes the NONE placed above, which the digits would otherwise follow.
        parentSha1.clear();
        for (const std::uint8_t byte : *metadata.originParent.sha1)
            fmt::format_to(std::back_inserter(parentSha1), "{:02X}", byte);
    }
    // Arguments are matched to the 19 placeholders by position, so a new field must go to the same
    // place in both. Some labels differ from the fields: `signerName` is written as
    // processSignerName. An origin of 0 reads RDP and another value leaves the text empty; flags
    // of 26 read 0x1a.
    return fmt::format(
        "Sha1 = {}, Sha256 = {}, Md5 = {}, packerName = {}, sfxName = {}, originEmailSender = {}, "
        "originEmailReceiver = {}, originEmailSubject = {}, originEmailReceived = {}, originParentSha1 = {}, "
        "fileOrigin = {}, whitelistType = {}, fileSize = {}, processSignerName = {}, processSignType = {}, "
        "moduleFlags = {}, lastNearMissReport = {}, foreskScore = {}, moduleTypeMetaData = {}",
        describedDigest(metadata.identifier.sha1), describedDigest(metadata.identifier.sha256),
        describedDigest(metadata.md5), describedText(metadata.packerName), describedText(metadata.sfxName),
        utils::toUtf8(metadata.originEmailSender), utils::toUtf8(metadata.originEmailReceiver),
        utils::toUtf8(metadata.originEmailSubject), describedTime(metadata.originEmailReceivedAt), parentSha1,
        metadata.fileOrigin ? std::string(*metadata.fileOrigin == 0 ? "RDP" : "") : std::string(kDescriptionNone),
        metadata.whitelistType ? whitelistTypeName(*metadata.whitelistType) : kDescriptionNone,
        describedNumber(metadata.fileSize), describedText(metadata.signerName),
        metadata.signatureType ? signTypeName(*metadata.signatureType) : kDescriptionNone,
        metadata.moduleFlags ? fmt::format("0x{:x}", *metadata.moduleFlags) : std::string(kDescriptionNone),
        describedTime(metadata.lastNearMissReport), describedNumber(metadata.foreskScore),
        moduleTypeText(metadata.moduleTypeMetadata));
}

std::optional<std::int64_t> vqReputationOf(const cloudutils::CloudData& data)
{
    // The description shows the score the rules judge by.
    return ModuleReputationProperties::reputationScore(data);
}

std::uint32_t vqPopularityOf(std::uint64_t volume)
{
    if (volume == 0)
        return 0;
    // Compares with 1, 10, 100 and so on: 1000 matches at exponent 3 and gives 4, while 1500
    // matches none and gives 11. The last multiplication yields 10^10, which fits 64 bits.
    std::uint64_t power = 1;
    for (std::uint32_t exponent = 0; exponent <= 9; ++exponent, power *= 10)
        if (volume == power)
            return exponent + 1;
    return 11;
}

std::string reputationText(const cloudutils::CloudData& data)
{
    // An absent volume has no level and reads NONE, whereas a known volume of 0 reads 0.
    const std::optional<std::uint32_t> popularity =
        data.volume ? std::optional<std::uint32_t>(vqPopularityOf(*data.volume)) : std::nullopt;
    return fmt::format("age = {}, reputation = {}, status = {}, volume = {}, vqReputation = {}, vqPopularity = {}",
                       describedNumber(data.age), describedNumber(data.reputation), describedNumber(data.status),
                       describedNumber(data.volume), describedNumber(vqReputationOf(data)),
                       describedNumber(popularity));
}

}  // namespace rules
