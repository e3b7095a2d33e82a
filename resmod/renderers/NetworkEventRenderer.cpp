/*
 * Shows a network event as one row of detail cells and writes it as one export row. Both paths
 * check the record, decode it with networkEventFieldsOf and take ids, digest and endpoints from
 * the shared network event rules, while severityWord serves both. renderDetails needs the title
 * before it fills cells, because the number of equals signs in it decides the layout. The export
 * writes ids where the detail row shows localised wording, and its cells must keep the order of
 * getColumnNames.
 */
#include "resmod/renderers/NetworkEventRenderer.h"

#include <algorithm>
#include <array>

#include "resmod/renderers/NetworkEventRules.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
// Width of the table and also the largest cell count the title may ask for.
constexpr std::size_t kNetworkCellsPerRow = 15;
// Counts a terminator, so an endpoint cell holds at most 127 units.
constexpr std::size_t kEndpointUnits = 128;
// Answered when the title yields no usable cell count or when a cell cannot be stored.
constexpr std::uint32_t kNetworkTableFailed = 18004;
constexpr std::uint32_t kFormNotServed = 18005;
// Only writeRow looks at this code; such an event still counts as valid and is still shown by
// renderDetails.
constexpr std::uint32_t kLeftOutOfExport = 0x30002;

// Works from the specific to the general: an explicit severity, then single event codes, then the
// class in the upper 16 bits of the code. 0x5000A is listed and gets 0x00020000, while 0x50001
// falls to class 5 and gets 0x40020021.
std::uint32_t severityWord(const NetworkEventFields& fields) noexcept
{
    // Returned unchanged, even when it is 0, and not subject to the raise at the end.
    if ((fields.flags & network::kExplicitSeverity) != 0)
        return fields.explicitSeverity;
    std::uint32_t severity = 0;
    // These codes must be matched before their class, which would give them another value: code 1
    // would fall under class 0 and drop from 0x80020000 to 0x00020000.
    switch (fields.eventCode)
    {
    case 1:
        severity = 0x80020000;
        break;
    case 0x50080:
    case 0x5000A:
    case 0x58000:
    case 0x58800:
        severity = 0x00020000;
        break;
    case 0x5000E:
    case 0x5000F:
        severity = 0x20020000;
        break;
    case 0x70101:
        severity = 0x40020021;
        break;
    default:
        switch (fields.eventCode >> 16)
        {
        case 0:
        case 2:
        case 3:
            severity = 0x00020000;
            break;
        case 1:
            severity = 0x18020020;
            break;
        case 4:
            // In this class the direction decides: inbound events get the lower value.
            severity = (fields.flags & network::kInbound) != 0 ? 0x40020000 : 0xA0020000;
            break;
        case 5:
        case 6:
            severity = 0x40020021;
            break;
        case 7:
            severity = 0x20020000;
            break;
        case 8:
            severity = 0xE0020022;
            break;
        default:
            severity = 0x100200FF;
            break;
        }
    }
    // Only the top byte is compared. 0x00020000 and 0x100200FF are both replaced by 0x18020000,
    // low bits included, while 0x18020020 stays as it is.
    if ((fields.flags & network::kRaisedSeverity) != 0 && (severity >> 24) < 0x18)
        severity = 0x18020000;
    return severity;
}

// The block at hardwareOffset holds two 6-byte hardware addresses in a row; hardwareAt picks one,
// 0 for the source and 6 for the target.
std::u16string endpointText(const RecordView& record, const NetworkEventFields& fields, std::uint32_t offset,
                            std::uint32_t length, std::size_t hardwareAt)
{
    std::u16string text = endpointCellText(fullEndpoint(record, offset, length), fields.protocol);
    // hasValidNetworkLayout does not look at the hardware offset, so the 12 bytes are checked
    // here. If they do not fit, the cell merely lacks the suffix. An endpoint without text gets no
    // suffix either.
    if (!text.empty() && fields.hardwareOffset != 0 && record.contains(fields.hardwareOffset, 12))
    {
        const std::uint8_t* mac = record.data + fields.hardwareOffset + hardwareAt;
        std::array<FormatArgument, 6> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = FormatArgument::of(std::uint32_t{mac[i]});
        text += formatWide(u" [%02x:%02x:%02x:%02x:%02x:%02x]", bytes).value_or(u"");
        // The suffix takes 20 units, so an endpoint text longer than 107 loses the end of it.
        text.resize(std::min(text.size(), kEndpointUnits - 1));
    }
    return text;
}
}  // namespace

bool NetworkEventRenderer::isValidRecord(const RecordView& record) const
{
    // The null test short-circuits, which keeps networkEventFieldsOf from running on a record
    // without data.
    return record.data != nullptr && hasValidNetworkLayout(record, networkEventFieldsOf(record));
}

std::uint32_t NetworkEventRenderer::renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid,
                                                  std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    // Done before the form is looked at, so a refused form also leaves these bytes zero. The
    // buffer must have room for 16 bytes on every call.
    std::fill(out, out + 16, std::uint8_t{0});
    if (form != 1)
        return kFormNotServed;
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    std::u16string title;
    if (const std::uint32_t answer = loadLocalizedText(network::kTitleText, lcid, title); answer != reply::kSuccess)
        return answer;
    // One equals sign is not counted as a cell: 16 signs give 15 cells and 11 give 10. The
    // arithmetic is signed so that a title without any sign gives -1 and is refused, instead of
    // wrapping to a huge count.
    const auto equals = static_cast<std::int64_t>(std::count(title.begin(), title.end(), u'=')) - 1;
    if (equals < 0 || equals > static_cast<std::int64_t>(kNetworkCellsPerRow))
        return kNetworkTableFailed;
    const std::size_t cellCount = static_cast<std::size_t>(equals);

    const NetworkEventFields fields = networkEventFieldsOf(record);
    // Built at full width whatever the title asks for, since cells up to column 14 are set below
    // in either layout. The real count goes to finishDetails.
    DetailTable table(0, kNetworkCellsPerRow);
    table.setFirstRowSeverity(severityWord(fields));
    // The event's text is in the module's current language whatever the caller asked for.
    std::u16string event;
    // Without a text for the event the whole rendering fails. The action cell is more lenient and
    // stays empty.
    if (const std::uint32_t answer =
            networkEventCellText(networkEventTextId(fields.eventCode), fields.eventCode, event);
        answer != reply::kSuccess)
        return answer;
    // The digest is ASCII hex, so widening it character by character is enough.
    const std::u16string digest = [&] {
        const std::string hex = networkDigestText(record, fields);
        return std::u16string(hex.begin(), hex.end());
    }();

    // From here on a failed setCell short-circuits the later ones, and a single test after the
    // last cell reports it.
    bool stored = table.setCell(0, 0, event);
    stored = stored && table.setCell(0, 1, boundedLocalizedText(networkActionTextId(fields), lcid).value_or(u""));
    stored = stored && table.setCell(0, 2, endpointText(record, fields, fields.sourceOffset, fields.sourceLength, 0));
    stored = stored && table.setCell(0, 3, endpointText(record, fields, fields.targetOffset, fields.targetLength, 6));
    stored = stored && table.setCell(0, 4, protocolName(fields.protocol, fields.protocolMarker));
    stored = stored && table.setCell(0, 5, networkNameCellText(record, fields, lcid));
    stored = stored && table.setCell(0, 6, record.string(fields.process));
    // The wider layout has an application cell at 7, which moves the digest to 8 and the user to
    // 9. With nine cells or fewer the application is left out and the digest and user move up by
    // one. A change to the columns of the title must be matched here.
    if (cellCount > 9)
    {
        stored = stored && table.setCell(0, 7, record.string(fields.application));
        stored = stored && table.setCell(0, 8, digest);
        stored = stored && table.setCell(0, 9, record.string(fields.user));
    }
    else
    {
        stored = stored && table.setCell(0, 7, digest);
        stored = stored && table.setCell(0, 8, record.string(fields.user));
    }
    stored = stored && table.setCell(0, 10, record.string(fields.signer));
    stored = stored && table.setCell(0, 11, record.string(fields.package));
    stored = stored && table.setCell(0, 12, record.string(fields.service));
    stored = stored && table.setCell(0, 13, record.string(fields.userSid));
    stored = stored && table.setCell(0, 14, record.string(fields.userUpn));
    if (!stored)
        return kNetworkTableFailed;
    return finishDetails(table, out, capacity, cellCount);
}

std::uint32_t NetworkEventRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                const RenderOption*) const
{
    // This is the same text whose equals signs renderDetails counts.
    return loadLocalizedText(network::kTitleText, lcid, text);
}

// The 28 names match the cells of writeRow one by one. Each endpoint accounts for three of them,
// written together by writeEndpointCells, so a column added or moved here needs the same change
// there.
std::vector<const char*> NetworkEventRenderer::getColumnNames() const
{
    return {"Time",
            "TimeNanosFraction",
            "Severity",
            "Event",
            "SourceIpv4",
            "SourceIpv6",
            "SourcePort",
            "TargetIpv4",
            "TargetIpv6",
            "TargetPort",
            "Protocol",
            "ProcessName",
            "App",
            "UserName",
            "RuleName",
            "RuleNameId",
            "Inbound",
            "Threat",
            "DetectionEventId",
            "Action",
            "Handled",
            "Hash",
            "ExclusionAlertId",
            "Signer",
            "Package name",
            "Service",
            "UserSID",
            "UserPrincipalName"};
}

// False means an invalid record or a cell that could not be written. Writing stops at the first
// failed cell, so the row may then be partly filled.
bool NetworkEventRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                    const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const NetworkEventFields fields = networkEventFieldsOf(record);
    // This event is noted but never exported: a row without cells is left out.
    if (fields.eventCode == kLeftOutOfExport)
        return true;
    // Decides which column receives the name: Threat when the flag is set, RuleName otherwise. The
    // other one is written empty to keep the columns aligned.
    const bool threatName = (fields.flags & network::kThreatName) != 0;
    const std::u16string name = record.string(fields.name);
    const std::u16string protocol = protocolName(fields.protocol, fields.protocolMarker);
    const std::u16string process = record.string(fields.process);
    const std::u16string application = record.string(fields.application);
    const std::u16string user = record.string(fields.user);
    const std::array<std::uint8_t, 16> eventId = networkDetectionEventId(record, fields);
    const std::string digest = networkDigestText(record, fields);
    // A file time counts 100-nanosecond ticks, 10000000 to the second. The remainder times 100 is
    // the fraction in nanoseconds: 1234567 ticks become 123456700. The largest result, 999999900,
    // fits into 32 bits.
    if (!row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) ||
        !row.writeUInt32(static_cast<std::uint32_t>(fileTime % 10000000 * 100)) ||
        !row.writeUInt32(severityWord(fields)) || !row.writeUInt32(networkEventTextId(fields.eventCode)) ||
        !writeEndpointCells(row, fullEndpoint(record, fields.sourceOffset, fields.sourceLength), fields.protocol) ||
        !writeEndpointCells(row, fullEndpoint(record, fields.targetOffset, fields.targetLength), fields.protocol) ||
        !row.writeWideString(protocol.c_str()) || !row.writeWideString(process.c_str()) ||
        !row.writeWideString(application.c_str()) || !row.writeWideString(user.c_str()) ||
        !row.writeWideString(threatName ? u"" : name.c_str()) || !row.writeUInt32(networkThreatTextId(fields)) ||
        !row.writeUInt32((fields.flags & network::kInbound) != 0 ? 1 : 0) ||
        !row.writeWideString(threatName ? name.c_str() : u"") || !row.writeBase64(eventId.data(), eventId.size()) ||
        !row.writeUInt32(networkActionTextId(fields)) || !row.writeUInt32(networkHandled(fields)) ||
        !row.writeBytes(digest.data(), digest.size()) || !row.writeUInt32(fields.exclusionAlertId))
        return false;
    // The order of this list is the order of the last five column names.
    for (const std::uint32_t text : {fields.signer, fields.package, fields.service, fields.userSid, fields.userUpn})
    {
        const std::u16string value = record.string(text);
        if (!row.writeWideString(value.c_str()))
            return false;
    }
    return true;
}
}  // namespace resmod
