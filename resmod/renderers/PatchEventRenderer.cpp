/*
 * Turns a record with a 24-byte fixed part and a small payload into one localised message, shown
 * as a one-cell detail table or written as an export row. The fixed part holds the message kind at
 * 16 and the payload's offset at 20. Both outputs check isValidRecord first and then call
 * messageTextOfRecord, which picks a text id from the tables and gathers the named values.
 * Validation and message building must agree on the payload layout, because a word that cannot be
 * read comes back as 0 and not as an error.
 */
#include "resmod/renderers/PatchEventRenderer.h"

#include <array>
#include <initializer_list>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/ParameterString.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kPatchTitle = 0x35020001;
constexpr std::uint32_t kPatchFixedPart = 24;

// Maps a key of three numbers to a text id; a part that the payload does not carry is matched as
// 0.
struct TripleText
{
    std::uint32_t u;
    std::uint32_t v;
    std::uint32_t w;
    std::uint32_t textId;
};
// Keyed by the payload words at 4, 8 and 12. Words 1, 3, 2 give 0x35020026 when the payload's
// first word is 16; when it is 12, the third part counts as 0 and the result is 0x35020004.
constexpr TripleText kScanTexts[] = {
    {1, 1, 0, 0x35020002}, {1, 2, 0, 0x35020003}, {1, 3, 0, 0x35020004}, {1, 3, 1, 0x35020024}, {1, 3, 2, 0x35020026},
    {1, 3, 3, 0x35020025}, {2, 1, 0, 0x35020005}, {2, 2, 0, 0x35020006}, {2, 3, 0, 0x35020007}, {2, 3, 1, 0x35020027},
    {2, 3, 2, 0x35020029}, {2, 3, 3, 0x35020028}, {2, 3, 4, 0x3502002A},
};
// Keyed by the word at 8 and the optional word at 12; the third part is unused here and must stay
// 0 in each row, since the lookup passes 0.
constexpr TripleText kInstallTexts[] = {
    {1, 0, 0, 0x35020013}, {1, 1, 0, 0x3502001B}, {1, 2, 0, 0x3502001C}, {2, 0, 0, 0x3502000F}, {2, 1, 0, 0x3502001D},
    {2, 2, 0, 0x3502001E}, {3, 0, 0, 0x35020011}, {3, 1, 0, 0x3502001F}, {4, 0, 0, 0x35020012}, {4, 1, 0, 0x35020020},
    {4, 2, 0, 0x35020021}, {5, 0, 0, 0x35020010}, {5, 1, 0, 0x35020022}, {5, 2, 0, 0x35020023},
};
constexpr CodeText kStatusTexts[] = {{1, 0x3502000A}, {2, 0x35020008}, {3, 0x35020009},
                                     {4, 0x35020014}, {5, 0x35020016}, {6, 0x35020015}};
constexpr CodeText kResultTexts[] = {{4, 0x35020017}, {5, 0x35020019}, {6, 0x35020018}};
constexpr CodeText kOutcomeTexts[] = {{1, 0x3502002B}, {2, 0x3502002C}};
constexpr CodeText kKindTexts[] = {{3, 0x3502000E}, {4, 0x3502000B}, {6, 0x3502000C},
                                   {7, 0x3502000D}, {8, 0x3502001A}, {10, 0x3502002D}};

// A failed read looks the same as a stored 0, so callers that need the difference must check the
// extent first.
std::uint32_t patchWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

// Needs an exact match on all three parts; a combination without a row yields kNoText, not a
// nearby text.
template <std::size_t N>
std::uint32_t tripleText(const TripleText (&table)[N], std::uint32_t u, std::uint32_t v, std::uint32_t w)
{
    for (const TripleText& row : table)
    {
        if (row.u == u && row.v == v && row.w == w)
            return row.textId;
    }
    return kNoText;
}

// The payload's extent and its text fields (offsets from the payload), by message kind.
struct PayloadShape
{
    // Stays 0 for kinds without a known layout, which makes isValidRecord skip the payload check.
    std::uint64_t bytes = 0;
    std::array<std::uint64_t, 3> texts{};
    std::size_t textCount = 0;
};

PayloadShape payloadShape(const RecordView& record)
{
    const std::uint64_t payload = patchWord(record, 20);
    const std::uint32_t kind = patchWord(record, 16);
    // The payload's first word tells whether the optional word at 12 is present;
    // messageTextOfRecord uses the same limit of 16 before reading it.
    const bool longForm = patchWord(record, payload) >= 16;
    switch (kind)
    {
    case 1:
        return {longForm ? 16u : 12u, {}, 0};
    case 2:
    case 6:
        return {8, {}, 0};
    case 3:
        // The record word at 8 selects the layout: with 1 the last value read is at 12, so 16
        // bytes suffice; otherwise words at 16 and 20 are read, so 24 are needed.
        return {patchWord(record, 8) == 1 ? 16u : 24u, {}, 0};
    case 4:
        return {12, {}, 0};
    case 5:
        return {longForm ? 16u : 12u, {4}, 1};
    case 8:
        return {16, {4, 8, 12}, 3};
    case 9:
        return {12, {4}, 1};
    case 10:
        return {12, {4, 8}, 2};
    default:
        return {};
    }
}

std::u16string patchDecimal(std::uint32_t value)
{
    return formatWide(u"%u", std::array{FormatArgument::of(value)}).value_or(u"");
}

// Text offsets count from the payload, not the record: a payload at 24 with a stored offset of 40
// puts the string at 64. An offset of 0 means no text.
std::u16string payloadText(const RecordView& record, std::uint64_t payload, std::uint64_t at)
{
    const std::uint32_t offset = patchWord(record, payload + at);
    return offset == 0 ? std::u16string() : record.string(payload + offset);
}
}  // namespace

bool PatchEventRenderer::isValidRecord(const RecordView& record) const
{
    // The first word must be exactly 24, so a longer fixed part is refused, while a record may be
    // larger than the size stated at 4.
    if (record.data == nullptr || !record.hasFixedPart(kPatchFixedPart) || patchWord(record, 0) != kPatchFixedPart ||
        record.size < patchWord(record, 4))
        return false;
    // The payload and its texts are read, so they must lie inside the record.
    const std::uint64_t payload = patchWord(record, 20);
    const PayloadShape shape = payloadShape(record);
    if (shape.bytes != 0 && !record.contains(payload, shape.bytes))
        return false;
    for (std::size_t i = 0; i < shape.textCount; ++i)
    {
        const std::uint32_t offset = patchWord(record, payload + shape.texts[i]);
        // An offset of 0 passes as an absent text; any other must lead to a string the record
        // accepts, as payloadText does no check of its own.
        if (offset != 0 && !record.isRequiredString(payload + offset))
            return false;
    }
    return true;
}

bool PatchEventRenderer::acceptsForExport(const RecordView& record) const
{
    // Narrower than validity: a record with a larger word at 8 can still be shown in details but
    // is not exported.
    return isValidRecord(record) && patchWord(record, 8) <= 2;
}

PatchEventRenderer::Message PatchEventRenderer::messageTextOfRecord(const RecordView& record)
{
    const std::uint64_t p = patchWord(record, 20);
    const std::uint32_t kind = patchWord(record, 16);
    // The sum is made in 64 bits, so a payload offset near the 32-bit limit cannot wrap round to
    // the start of the record.
    const auto at = [&](std::uint64_t offset) { return patchWord(record, p + offset); };
    Message message;
    // Default text for the kind; the cases below replace it where the payload itself selects the
    // text. Kind 7 keeps it and has no arguments.
    message.textId = codeText(kKindTexts, kind);
    ParameterList arguments;
    bool hasArguments = true;
    switch (kind)
    {
    case 1:
        message.textId = tripleText(kScanTexts, at(4), at(8), at(0) >= 16 ? at(12) : 0);
        hasArguments = false;
        break;
    case 2:
        message.textId = codeText(kStatusTexts, at(4));
        hasArguments = false;
        break;
    case 3:
        // Only this form keeps the kind's default text; the other takes its text from the word at
        // 16.
        if (patchWord(record, 8) == 1)
        {
            arguments.addTextEntry(u"VulnerableAppsCount", patchDecimal(at(4)));
            arguments.addTextEntry(u"UnpatchedAppsCount", patchDecimal(at(8)));
            arguments.addTextEntry(u"OsVulnerabilitiesCount", patchDecimal(at(12)));
        }
        else
        {
            message.textId = codeText(kResultTexts, at(16));
            arguments.addTextEntry(u"Result", patchDecimal(at(20)));
        }
        break;
    case 4:
        arguments.addTextEntry(u"AppsCount", patchDecimal(at(4)));
        arguments.addTextEntry(u"OsUpdatesCount", patchDecimal(at(8)));
        break;
    case 5:
        message.textId = tripleText(kInstallTexts, at(8), at(0) >= 16 ? at(12) : 0, 0);
        arguments.addTextEntry(u"PatchTitle", payloadText(record, p, 4));
        break;
    case 6:
        arguments.addTextEntry(u"Revision", patchDecimal(at(4)));
        break;
    case 8:
        arguments.addTextEntry(u"PatchTitle", payloadText(record, p, 4));
        arguments.addTextEntry(u"CurrentVersionName", payloadText(record, p, 8));
        arguments.addTextEntry(u"NewVersionName", payloadText(record, p, 12));
        break;
    case 9:
        message.textId = codeText(kOutcomeTexts, at(8));
        arguments.addTextEntry(u"PatchTitle", payloadText(record, p, 4));
        break;
    case 10:
        arguments.addTextEntry(u"PatchTitle", payloadText(record, p, 4));
        arguments.addTextEntry(u"DownloadUrl", payloadText(record, p, 8));
        break;
    default:
        hasArguments = false;
        break;
    }
    // Without arguments the optional stays unset, which differs from an empty parameter string
    // until the export turns both into an empty cell.
    if (hasArguments)
        message.arguments = arguments.joinedText();
    return message;
}

std::uint32_t PatchEventRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const Message message = messageTextOfRecord(record);
    DetailTable table(0, 1);
    table.setFirstRowSeverity(patchWord(record, 12));
    if (!table.setCell(0, 0, messageTextOrEmpty(message.textId, message.arguments, lcid)))
        return 18004;
    return finishDetails(table, out, capacity, 1);
}

std::uint32_t PatchEventRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                              const RenderOption*) const
{
    return loadLocalizedText(kPatchTitle, lcid, text);
}

std::vector<const char*> PatchEventRenderer::getColumnNames() const
{
    return {"Time", "Event", "StringId", "Params"};
}

bool PatchEventRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                          const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const Message message = messageTextOfRecord(record);
    // The row has no language of its own, so the text is loaded for 1033, US English.
    const std::u16string event = messageTextOrEmpty(message.textId, message.arguments, 1033);
    const std::u16string parameters = message.arguments.value_or(u"");
    // The writes follow the order of getColumnNames, and the first one that fails ends the row
    // with false.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeWideString(event.c_str()) &&
           row.writeUInt32(message.textId) && row.writeWideString(parameters.c_str());
}
}  // namespace resmod
