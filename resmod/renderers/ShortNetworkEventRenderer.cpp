/*
 * Renders a network event record as a one-row table with seven cells and as an export row with
 * many more. Both paths first pass isValidRecord, because the endpoints and strings they fetch
 * afterwards are located by offsets taken from the record. The table path returns reply codes and
 * takes its column count from a localized title, while the export path writes text ids and raw
 * values and reports failure as false. Severity and event text come from the same helpers in both,
 * so the two outputs agree on them.
 */
#include "resmod/renderers/ShortNetworkEventRenderer.h"

#include <algorithm>
#include <array>

#include "resmod/renderers/NetworkEventRules.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/ProductInfo.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kShortTitleText = 0x07020042;
constexpr std::size_t kShortCellsPerRow = 7;
constexpr std::uint32_t kShortTableFailed = 18004;
constexpr std::uint32_t kShortFormNotServed = 18005;

constexpr CodeText kShortEventTexts[] = {
    {0x30001, 0x07020013}, {0x30002, 0x07020012}, {0x30003, 0x07020014}, {0x30004, 0x07020005}, {0x10001, 0x0702003E},
};

// Codes outside the table get the general formatted text: 0x30001 gives 0x07020013, while 0x30005
// gives kFormattedEventText.
std::uint32_t shortEventTextId(std::uint32_t eventCode) noexcept
{
    const std::uint32_t textId = codeText(kShortEventTexts, eventCode);
    return textId == kNoText ? network::kFormattedEventText : textId;
}

// An explicit severity wins over the raised flag and is passed on unchanged, so a record with both
// flags set shows its own value.
std::uint32_t shortSeverityWord(const NetworkEventFields& fields) noexcept
{
    if ((fields.flags & network::kExplicitSeverity) != 0)
        return fields.explicitSeverity;
    return (fields.flags & network::kRaisedSeverity) != 0 ? 0x18020000 : 0x00020000;
}

// The major number starts at bit 48 and the minor at bit 32, so 8.3 becomes 0x0008000300000000.
// Whatever a product version holds in its low 32 bits, an 8.3 build does not compare as older than
// 8.3.
constexpr std::uint64_t packedVersion(std::uint64_t major, std::uint64_t minor) noexcept
{
    return major << 48 | minor << 32;
}

// Older Mac and Linux products read the inbound column as a text id.
std::uint32_t inboundValue(const NetworkEventFields& fields)
{
    const bool inbound = (fields.flags & network::kInbound) != 0;
    const ProductInfo& product = productInfo();
    // With osType 0x104, version 8.2 writes 0x07000023 for an inbound event and 8.3 writes 1. An
    // osType other than the two tested here gets 1 or 0 whatever its version.
    const bool older = (product.osType == 0x104 && product.appVersion < packedVersion(8, 3)) ||
                       (product.osType == 4 && product.appVersion < packedVersion(11, 2));
    if (older)
        return inbound ? 0x07000023 : 0x07000024;
    return inbound ? 1 : 0;
}
}  // namespace

bool ShortNetworkEventRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr)
        return false;
    // A local copy is changed, not the record; the callers read the fields anew once this check
    // has passed.
    NetworkEventFields fields = networkEventFieldsOf(record);
    // These products do not write the newer texts.
    fields.signer = fields.package = fields.application = fields.service = 0;
    return hasValidNetworkLayout(record, fields);
}

std::uint32_t ShortNetworkEventRenderer::renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid,
                                                       std::uint8_t* out, std::uint64_t capacity,
                                                       const RenderOption*) const
{
    // The first 16 bytes are cleared before any check, so even a refused form leaves them zero.
    // The caller must supply at least that much room, as capacity is not looked at here.
    std::fill(out, out + 16, std::uint8_t{0});
    if (form != 1)
        return kShortFormNotServed;
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    std::u16string title;
    if (const std::uint32_t answer = loadLocalizedText(kShortTitleText, lcid, title); answer != reply::kSuccess)
        return answer;
    const NetworkEventFields fields = networkEventFieldsOf(record);
    DetailTable table(0, kShortCellsPerRow);
    table.setFirstRowSeverity(shortSeverityWord(fields));
    std::u16string event;
    if (const std::uint32_t answer = networkEventCellText(shortEventTextId(fields.eventCode), fields.eventCode, event);
        answer != reply::kSuccess)
        return answer;
    table.setCell(0, 0, event);
    table.setCell(0, 1, endpointCellText(blockEndpoint(record, fields.sourceOffset), fields.protocol));
    table.setCell(0, 2, endpointCellText(blockEndpoint(record, fields.targetOffset), fields.protocol));
    table.setCell(0, 3, protocolName(fields.protocol, fields.protocolMarker));
    table.setCell(0, 4, networkNameCellText(record, fields, lcid));
    table.setCell(0, 5, record.string(fields.process));
    table.setCell(0, 6, record.string(fields.user));
    // The title text sets the column count by its commas, not by commas plus one: "A,B,C," gives 3
    // and "A,B,C" gives 2. Eight or more would ask for cells that the row does not have.
    const auto commas = static_cast<std::uint64_t>(std::count(title.begin(), title.end(), u','));
    if (commas > kShortCellsPerRow)
        return kShortTableFailed;
    return finishDetails(table, out, capacity, commas);
}

std::uint32_t ShortNetworkEventRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                     const RenderOption*) const
{
    return loadLocalizedText(kShortTitleText, lcid, text);
}

// The order must match the write chain in writeRow, where each endpoint call fills three columns:
// IPv4, IPv6 and port.
std::vector<const char*> ShortNetworkEventRenderer::getColumnNames() const
{
    return {"Time",       "TimeNanosFraction", "Severity",   "Event",
            "SourceIpv4", "SourceIpv6",        "SourcePort", "TargetIpv4",
            "TargetIpv6", "TargetPort",        "Protocol",   "ProcessName",
            "UserName",   "RuleName",          "RuleNameId", "Inbound",
            "Threat",     "DetectionEventId",  "Action",     "Handled",
            "Hash",       "ExclusionAlertId",  "UserSID",    "UserPrincipalName"};
}

bool ShortNetworkEventRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                         const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const NetworkEventFields fields = networkEventFieldsOf(record);
    // One name field serves two columns: with this flag it goes to Threat and RuleName stays
    // empty, without it the other way round.
    const bool threatName = (fields.flags & network::kThreatName) != 0;
    const std::u16string name = record.string(fields.name);
    const std::u16string protocol = protocolName(fields.protocol, fields.protocolMarker);
    const std::u16string process = record.string(fields.process);
    const std::u16string user = record.string(fields.user);
    const std::u16string userSid = record.string(fields.userSid);
    const std::u16string userUpn = record.string(fields.userUpn);
    const std::array<std::uint8_t, 16> eventId = networkDetectionEventId(record, fields);
    const std::string digest = networkDigestText(record, fields);
    // The chain stops at the first cell that the row refuses, so a false answer can leave earlier
    // cells written.
    return row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) &&
           row.writeUInt32(static_cast<std::uint32_t>(fileTime % 10000000 * 100)) &&
           row.writeUInt32(shortSeverityWord(fields)) && row.writeUInt32(shortEventTextId(fields.eventCode)) &&
           writeEndpointCells(row, blockEndpoint(record, fields.sourceOffset), fields.protocol) &&
           writeEndpointCells(row, blockEndpoint(record, fields.targetOffset), fields.protocol) &&
           row.writeWideString(protocol.c_str()) && row.writeWideString(process.c_str()) &&
           row.writeWideString(user.c_str()) && row.writeWideString(threatName ? u"" : name.c_str()) &&
           row.writeUInt32(networkThreatTextId(fields)) && row.writeUInt32(inboundValue(fields)) &&
           row.writeWideString(threatName ? name.c_str() : u"") && row.writeBase64(eventId.data(), eventId.size()) &&
           row.writeUInt32(networkActionTextId(fields)) && row.writeUInt32(networkHandled(fields)) &&
           row.writeBytes(digest.data(), digest.size()) && row.writeUInt32(fields.exclusionAlertId) &&
           row.writeWideString(userSid.c_str()) && row.writeWideString(userUpn.c_str());
}
}  // namespace resmod
