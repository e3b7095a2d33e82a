#include "resmod/renderers/NetworkObjectRenderer.h"

#include <array>
#include <cstring>
#include <optional>

#include "resmod/renderers/RecordValueTexts.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/SubstitutionTable.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kObjectTitle = 0x0802001F;
constexpr std::uint32_t kObjectHiddenTitle = 0x08020013;
constexpr std::uint64_t kObjectFixedPart = 92;
constexpr std::size_t kObjectCells = 9;
constexpr std::uint32_t kDefaultObjectSeverity = 0x00090000;
constexpr std::uint32_t kCodeIgnoredFlag = 4;
constexpr std::uint32_t kObjectEventText = 0x08020010;
constexpr std::uint32_t kObjectScannerText = 0x1600004E;
constexpr std::uint32_t kAllCodesOption = 14;
constexpr std::size_t kAddressUnits = 64;
constexpr std::uint16_t kObjectIpv4 = 2;
constexpr std::uint16_t kObjectIpv6 = 23;

struct ObjectFields
{
    std::uint32_t headerSize = 0;
    std::uint32_t uri = 0;
    std::int32_t code = 0;
    std::uint32_t process = 0;
    std::uint32_t user = 0;
    std::uint32_t addressBlock = 0;
    std::optional<std::uint32_t> severity;
    std::uint32_t eventIdOffset = 0;
    std::uint32_t flags = 0;
    std::uint32_t hashOffset = 0;
    std::uint32_t hashLength = 0;
    std::uint32_t userSid = 0;
    std::uint32_t userUpn = 0;
    std::uint32_t userAgent = 0;
};

ObjectFields objectFieldsOf(const RecordView& record)
{
    const auto word = [&](std::uint64_t at) { return record.read<std::uint32_t>(at).value_or(0); };
    ObjectFields f;
    f.headerSize = word(0);
    const auto gated = [&](std::uint32_t from, std::uint64_t at) { return f.headerSize >= from ? word(at) : 0; };
    f.uri = word(8);
    f.code = static_cast<std::int32_t>(word(12));
    f.process = word(16);
    f.user = word(20);
    f.addressBlock = gated(28, 24);
    if (f.headerSize >= 56)
        f.severity = word(52);
    f.eventIdOffset = gated(60, 56);
    f.flags = gated(64, 60);
    f.hashOffset = gated(76, 68);
    f.hashLength = gated(76, 72);
    f.userSid = gated(84, 80);
    f.userUpn = gated(88, 84);
    f.userAgent = gated(92, 88);
    return f;
}

// The code as the action sees it: products flag records whose action does not follow from their code.
std::int32_t actionCode(const ObjectFields& f) noexcept
{
    return (f.flags & kCodeIgnoredFlag) != 0 ? 0 : f.code;
}

std::uint32_t actionTakenTextId(std::int32_t code) noexcept
{
    if (code == 0 || code == 262 || code == 263 || code == -1)
        return 0x33000000;
    return code == 1 ? 0x0802000E : 0x0802001E;
}

std::uint32_t ruleNameTextId(std::int32_t code) noexcept
{
    constexpr CodeText kRuleNames[] = {
        {0, 0x33000000},    {1, 0x0802000E},    {257, 0x08020009},  {258, 0x08020008},
        {259, 0x0802000C},  {260, 0x0802000D},  {261, 0x0802000F},  {262, 0x08020011},
        {263, 0x08020012},  {768, 0x08020006},  {769, 0x0802000B},  {1280, 0x0702003E},
        {1281, 0x07020041}, {1536, 0x0800003C}, {1537, 0x08000044}, {0xFFFFFFFF, 0x08020003}};
    if (const std::uint32_t textId = codeText(kRuleNames, static_cast<std::uint32_t>(code)); textId != kNoText)
        return textId;
    if (code >= 256 && code <= 511)
        return 0x08020004;
    if (code >= 512 && code <= 767)
        return 0x08020005;
    return 0x08020007;
}

std::uint32_t detectionTextId(std::int32_t code) noexcept
{
    constexpr CodeText kDetections[] = {{257, 0x08020019}, {263, 0x08020019},  {258, 0x08020018},  {262, 0x08020018},
                                        {259, 0x0802001B}, {260, 0x0802001C},  {261, 0x0802001D},  {768, 0x08020016},
                                        {769, 0x0802001A}, {1280, 0x07110038}, {1281, 0x0711003C}, {1536, 0x0800003C},
                                        {1537, 0x08000044}};
    if (const std::uint32_t textId = codeText(kDetections, static_cast<std::uint32_t>(code)); textId != kNoText)
        return textId;
    if (code == 256 || (code >= 264 && code <= 511))
        return 0x08020014;
    if (code >= 512 && code <= 767)
        return 0x08020015;
    return 0x08020017;
}

std::optional<SocketAddressRecord> targetAddress(const RecordView& record, const ObjectFields& f)
{
    SocketAddressRecord address;
    if (f.addressBlock == 0 || !socketAddressFromBlock(address, record.data + f.addressBlock))
        return std::nullopt;
    return address;
}

std::u16string targetAddressText(const RecordView& record, const ObjectFields& f, std::uint16_t family)
{
    const auto address = targetAddress(record, f);
    if (!address || (family != 0 && address->family() != family))
        return {};
    std::array<char16_t, kAddressUnits> text{};
    if (formatSocketAddress(*address, text.data(), text.size(), SocketAddressTextMode::AddressOnly) == 0)
        return {};
    return std::u16string(text.data());
}

std::u16string objectHashText(const RecordView& record, const ObjectFields& f)
{
    if (f.headerSize < 52)
        return {};
    if (f.headerSize < 76)
        return upperHexText(record.data + 32, 20);
    return upperHexText(record.data + f.hashOffset, f.hashLength);
}
}  // namespace

bool NetworkObjectRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kObjectFixedPart))
        return false;
    const ObjectFields f = objectFieldsOf(record);
    for (const std::uint64_t at : {8, 16, 20, 28})
    {
        if (!record.isOptionalString(record.read<std::uint32_t>(at).value_or(0)))
            return false;
    }
    const std::uint32_t block = record.read<std::uint32_t>(24).value_or(0);
    const auto length = record.read<std::uint16_t>(block);
    if (block == 0 || !length || !record.contains(block, std::uint64_t{*length} + 4))
        return false;
    // Fields the check above leaves open are refused when they leave the record, rather than read.
    return (f.eventIdOffset == 0 || record.contains(f.eventIdOffset, 16)) &&
           record.isByteRange(f.hashOffset, f.hashLength) && record.isOptionalString(f.userSid) &&
           record.isOptionalString(f.userUpn) && record.isOptionalNarrowString(f.userAgent);
}

std::uint32_t NetworkObjectRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                   std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const ObjectFields f = objectFieldsOf(record);
    const bool ordinary = (f.flags & kCodeIgnoredFlag) != 0 || f.code == 0 || f.code == -1;
    DetailTable table(0, kObjectCells);
    table.setFirstRowSeverity(ordinary ? kDefaultObjectSeverity : 0x10090001);
    std::u16string action;
    if (const std::uint32_t answer = loadLocalizedText(actionTakenTextId(actionCode(f)), lcid, action);
        answer != reply::kSuccess)
        return answer;
    std::u16string detection;
    if (f.code != 0 && f.code != 1)
    {
        if (const std::uint32_t answer = loadLocalizedText(detectionTextId(f.code), lcid, detection);
            answer != reply::kSuccess)
            return answer;
    }
    table.setCell(0, 0, record.string(f.uri));
    table.setCell(0, 1, action);
    table.setCell(0, 2, detection);
    table.setCell(0, 3, record.string(f.process));
    table.setCell(0, 4, record.string(f.user));
    table.setCell(0, 5, targetAddressText(record, f, 0));
    table.setCell(0, 6, objectHashText(record, f));
    if (substituteTextId(kObjectTitle) != kObjectHiddenTitle)
    {
        table.setCell(0, 7, record.string(f.userSid));
        table.setCell(0, 8, record.string(f.userUpn));
    }
    if (f.severity && *f.severity != 0)
        table.setFirstRowSeverity(*f.severity);
    return finishDetails(table, out, capacity, titleCellCount(kObjectTitle, kObjectCells));
}

std::uint32_t NetworkObjectRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                 const RenderOption*) const
{
    return loadLocalizedText(kObjectTitle, lcid, text);
}

std::vector<const char*> NetworkObjectRenderer::getColumnNames() const
{
    return {"Time",       "TimeNanosFraction", "Severity", "Event",   "RuleNameId",        "Action Taken",
            "Object URI", "ProcessName",       "UserName", "Hash",    "TargetIpv4",        "TargetIpv6",
            "Scanner ID", "DetectionEventId",  "Handled",  "UserSID", "UserPrincipalName", "UserAgentHeader"};
}

bool NetworkObjectRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                     const RenderOption* options) const
{
    if (!isValidRecord(record))
        return false;
    const ObjectFields f = objectFieldsOf(record);
    // Records of these codes are exported only when the caller asks for all of them; a row without cells is left
    // out.
    if ((f.code == 0 || f.code == 1 || f.code == -1) && !findRenderOption(options, kAllCodesOption))
        return true;
    const std::uint32_t severity = f.severity.value_or(kDefaultObjectSeverity);
    if (f.code == 769 && static_cast<std::int32_t>(severity & 0xFF000000) < 0x40000000)
        return true;
    const std::u16string uri = record.string(f.uri);
    const std::u16string process = record.string(f.process);
    const std::u16string user = record.string(f.user);
    const std::u16string hash = objectHashText(record, f);
    const std::u16string ipv4 = targetAddressText(record, f, kObjectIpv4);
    const std::u16string ipv6 = targetAddressText(record, f, kObjectIpv6);
    const std::u16string userSid = record.string(f.userSid);
    const std::u16string userUpn = record.string(f.userUpn);
    const std::string userAgent = record.narrowString(f.userAgent);
    std::array<std::uint8_t, 16> eventId{};
    if (f.eventIdOffset != 0)
        std::memcpy(eventId.data(), record.data + f.eventIdOffset, eventId.size());
    return row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) &&
           row.writeUInt32(static_cast<std::uint32_t>(fileTime % 10000000 * 100)) && row.writeUInt32(severity) &&
           row.writeUInt32(kObjectEventText) && row.writeUInt32(ruleNameTextId(f.code)) &&
           row.writeUInt32(actionTakenTextId(actionCode(f))) && row.writeWideString(uri.c_str()) &&
           row.writeWideString(process.c_str()) && row.writeWideString(user.c_str()) &&
           row.writeWideString(hash.c_str()) && row.writeWideString(ipv4.c_str()) &&
           row.writeWideString(ipv6.c_str()) && row.writeUInt32(kObjectScannerText) &&
           row.writeBase64(eventId.data(), eventId.size()) && row.writeUInt32(1) &&
           row.writeWideString(userSid.c_str()) && row.writeWideString(userUpn.c_str()) &&
           row.writeBytes(userAgent.data(), userAgent.size());
}
}  // namespace resmod
