/*
 * Turns one scan log record into a detail line or row, a type title, or an export row. A record
 * that starts with an XML declaration is a statistics document; otherwise it is a binary entry
 * whose version word at offset 12 decides which fields exist. isValidRecord checks the text
 * offsets and the event id range before renderDetails or writeRow reads an entry, and the entry
 * helpers turn an unreadable word into 0. Detail forms 3 and 10 build a line from an entry, forms
 * 1 and 9 a row from the XML, and the export takes entries only.
 */
#include "resmod/renderers/ScanLogRenderer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <pugixml.hpp>

#include "resmod/renderers/DetailLines.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/renderers/ScanStatisticsRenderer.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/CodeTextTables.h"
#include "resmod/texts/CommonText.h"
#include "resmod/texts/MessageText.h"
#include "resmod/texts/ParameterString.h"
#include "resmod/texts/TextContainer.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kScanLogFormNotServed = 18001;
constexpr std::uint32_t kScanLogFillFailed = 18004;
// Both capacities count UTF-16 units including a terminating NUL, so a line holds at most 511
// units and a fetched piece at most 255.
constexpr std::size_t kLineCapacity = 512;
constexpr std::size_t kPieceCapacity = 256;

// Indexed by the severity word at offset 0. The two severity tables differ at code 3 alone:
// 0x40000000 in the export, 0x80000000 in the details.
constexpr std::uint32_t kExportSeverities[] = {0x10000000, 0x40000000, 0xA0000000, 0x40000000, 0xC0000000};
constexpr std::uint32_t kDetailSeverities[] = {0x10000000, 0x40000000, 0xA0000000, 0x80000000, 0xC0000000};
// Indexed by the action word at offset 8. The order is the mapping, and codes from 12 up share the
// last text, so a new action has to go in at its own index.
constexpr std::uint32_t kEntryActionTexts[] = {0x33000009, 0x0D020008, 0x33000002, 0x33000003, 0x33000004,
                                               0x0D02000D, 0x33000007, 0x0D02000F, 0x33000008, 0x0D02002F,
                                               0x0D020030, 0x0D020031, 0x0D020049};
constexpr std::uint32_t kEntryObjectTypeTexts[] = {0x1600002E, 0x16000026, 0x0D020046, 0x0D020047, 0x0D020048};

// Maps a kind to its text in runs of consecutive ids, with single cases between them where the ids
// break the sequence. Kind 5 gives 0x0D020012 + 4 = 0x0D020016, and kind 30 gives 0x0D020032 + 1 =
// 0x0D020033. Each test relies on the earlier ones having taken the lower kinds, so their order
// matters.
std::uint32_t circumstanceTextId(std::uint32_t kind)
{
    // Kinds above 57 share the text of 57, which leaves just 56 and 57 for the final return.
    kind = std::min<std::uint32_t>(kind, 57);
    if (kind == 0 || (kind >= 50 && kind <= 52))
        return 0x33000009;
    if (kind <= 6)
        return 0x0D020012 + (kind - 1);
    // The ids of kinds 7 and 8 are in reverse order, so the two cannot join a run.
    if (kind == 7)
        return 0x0D020019;
    if (kind == 8)
        return 0x0D020018;
    if (kind <= 12)
        return 0x0D02001A + (kind - 9);
    if (kind == 13)
        return 0x33000006;
    if (kind == 14)
        return 0x0D02001F;
    if (kind == 15)
        return 0x33000005;
    if (kind <= 19)
        return 0x0D020022 + (kind - 16);
    if (kind == 20)
        return 0x0D020020;
    if (kind <= 28)
        return 0x0D020026 + (kind - 21);
    if (kind <= 48)
        return 0x0D020032 + (kind - 29);
    if (kind == 49)
        return 0x0D02004A;
    if (kind <= 55)
        return 0x0D02004B + (kind - 53);
    return kind == 56 ? 0x0D02004F : 0x0D020052;
}

// Kinds 13 to 19, 21 to 27, 29 to 48 and 57 pass the test and use their circumstance text as the
// error. The kind is tested before it is clamped, so kind 58 has no error text although its
// circumstance is that of 57.
std::uint32_t actionErrorTextId(std::uint32_t kind)
{
    if (kind < 13 || kind > 57 || kind == 20 || kind == 28 || (kind >= 49 && kind <= 56))
        return kNoText;
    return circumstanceTextId(kind);
}

// The size is tested before the compare so that a short record is not read past its end. The match
// is exact: XML with a space or byte order mark in front is handled as a binary entry.
bool isStatisticsDocument(const RecordView& record)
{
    return record.data != nullptr && record.size >= 5 && std::memcmp(record.data, "<?xml", 5) == 0;
}

std::uint32_t entryWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

std::uint32_t entryVersion(const RecordView& record)
{
    return entryWord(record, 12);
}

// Version 0 ends after the two text offsets at 16 and 20, version 1 adds three words up to 36, and
// version 2 and later reach 96 bytes.
std::uint64_t entryFixedPart(std::uint32_t version)
{
    return version == 0 ? 24 : (version == 1 ? 36 : 96);
}

// A text field of an entry, empty for fields of a later version than the entry's.
std::u16string entryText(const RecordView& record, std::uint64_t at, std::uint32_t fromVersion = 0)
{
    // In an older entry the fixed part ends before such a field, so the bytes there may belong to
    // a text and must not be taken as an offset.
    if (entryVersion(record) < fromVersion)
        return {};
    return record.string(entryWord(record, at));
}

// The codes come straight from the record and isValidRecord does not limit them, so a code past
// the end takes the last entry instead of reading outside the table.
template <std::size_t N>
std::uint32_t clampedEntry(const std::uint32_t (&table)[N], std::uint32_t code)
{
    return table[std::min<std::size_t>(code, N - 1)];
}

// For these kinds buildEntryLine joins object, circumstance and name without separators and leaves
// out the action.
bool isPlainKind(std::uint32_t kind)
{
    return (kind >= 1 && kind <= 10) || kind == 55 || kind == 56;
}

// The capacity includes the NUL and must be at least 1, otherwise the subtraction wraps and
// nothing is cut.
std::u16string cappedLine(std::u16string text, std::size_t capacity)
{
    text.resize(std::min(text.size(), capacity - 1));
    return text;
}

// A number of a text as strtoul reads it; false when it does not fit in 32 bits. `end` is where reading stopped.
bool readUnsigned(std::u16string_view text, int base, std::uint32_t& value, std::size_t& end)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    if (base == 16 && at + 1 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X'))
        at += 2;
    std::uint64_t number = 0;
    bool overflow = false;
    for (; at < text.size(); ++at)
    {
        // A letter digit of base 16 is 10 or more: in base 10 it stops the number as any other character.
        const int digit = hexDigitValue(text[at]);
        if (digit < 0 || digit >= base)
            break;
        number = number * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Holding the number at the 32-bit maximum keeps the next multiplication within 64 bits.
        // The loop still consumes the remaining digits, so `end` lands behind the whole number and
        // a list can be read on from there.
        if (number > 0xFFFFFFFFull)
        {
            overflow = true;
            number = 0xFFFFFFFFull;
        }
    }
    end = at;
    // A minus sign wraps within 32 bits and is not a failure: "-1" gives 0xFFFFFFFF and true.
    value = static_cast<std::uint32_t>(negative ? (0 - number) : number);
    return !overflow;
}

std::u16string hostTimePart(std::uint32_t service, std::uint64_t unixTime)
{
    constexpr std::size_t kUnits = 16;
    // The host is told of 16 units while the buffer has 17, and the search for the NUL also stops
    // at 16, so a text that fills all the units still ends properly.
    char16_t text[kUnits + 1] = {};
    if (callHost(service, {unixTime, 0, slot(&text[0]), kUnits}) != reply::kSuccess)
        return {};
    return std::u16string(text, std::find(text, text + kUnits, u'\0'));
}

// A text too long for a piece is dropped whole, not cut, and the caller sees the same empty result
// as for a failed load.
std::u16string fetchedPiece(std::uint32_t textId, std::uint32_t lcid)
{
    std::u16string text;
    if (loadLocalizedText(textId, lcid, text) != reply::kSuccess || text.size() >= kPieceCapacity)
        return {};
    return text;
}

// A message with a text id and the entry's name as its argument text, rendered in a language.
std::optional<std::u16string> renderedMessage(std::uint32_t textId, std::u16string_view arguments, std::uint32_t lcid)
{
    TextContainer* container = textContainer();
    if (container == nullptr)
        return std::nullopt;
    // The argument text follows the fixed part with its NUL, so 10 units add 22 bytes. Zero
    // filling supplies that NUL and clears the fixed fields the header does not set; the fixed
    // part must hold at least the 16 header bytes.
    std::vector<std::uint8_t> message(kMessageRecordFixedPart + 2 * (arguments.size() + 1), 0);
    const std::uint32_t header[] = {kMessageRecordFixedPart, static_cast<std::uint32_t>(message.size()), textId,
                                    kMessageRecordFixedPart};
    std::memcpy(message.data(), header, sizeof(header));
    std::memcpy(message.data() + kMessageRecordFixedPart, arguments.data(), 2 * arguments.size());
    std::u16string text;
    if (renderMessageText(*container, message.data(), lcid, text) != reply::kSuccess)
        return std::nullopt;
    return text;
}

// Starts from the object text and adds circumstance, name and action, with the kind deciding how
// the name and object are read. It returns false when a text id of kinds 50 to 52 does not fit in
// 32 bits; the line is still added, but renderDetails then reports a failure.
bool buildEntryLine(const RecordView& record, DetailLines& lines, std::uint32_t lcid)
{
    std::u16string line = entryText(record, 20);
    // Adds what still fits in 511 units: at 500 units, 11 more are taken. The inner minimum keeps
    // the subtraction from wrapping on a line that is already full.
    const auto append = [&line](std::u16string_view piece) {
        line += piece.substr(0, std::min(piece.size(), kLineCapacity - 1 - std::min(line.size(), kLineCapacity - 1)));
    };
    line = cappedLine(line, kLineCapacity);
    const std::uint32_t kind = entryWord(record, 4);
    const bool plain = isPlainKind(kind);
    const bool hasName = entryWord(record, 16) != 0;
    const bool hasObject = entryWord(record, 20) != 0;
    const std::u16string name = entryText(record, 16);
    bool ok = true;
    // Cleared by the kinds that read the name as data, so that the raw number or parameter string
    // is not shown as well.
    bool appendName = true;
    if (kind != 0)
    {
        const std::u16string circumstance = fetchedPiece(circumstanceTextId(kind), lcid);
        if (kind == 4 && hasName)
        {
            // The name of kind 4 is a decimal Unix time, shown as a date and a time. A number too
            // large for 32 bits becomes the largest 32-bit time.
            std::uint32_t when = 0;
            std::size_t end = 0;
            if (!readUnsigned(name, 10, when, end))
                when = 0xFFFFFFFF;
            const std::u16string date = hostTimePart(2013, when);
            const std::u16string time = hostTimePart(2014, when);
            append(cappedLine(formatWide(circumstance, std::array{FormatArgument::of(std::u16string_view(date)),
                                                                  FormatArgument::of(std::u16string_view(time))})
                                  .value_or(u""),
                              128));
            appendName = false;
        }
        else if (kind == 10 && hasName)
        {
            // The name of kind 10 is a time and a duration in seconds, split by a bar. For
            // "1700000000|3725" the arguments after the time are 3725, 1 hour, 2 minutes and 5
            // seconds. Without a bar the duration stays 0.
            std::uint32_t when = 0;
            std::size_t end = 0;
            readUnsigned(name, 10, when, end);
            std::uint32_t seconds = 0;
            if (const std::size_t bar = name.find(u'|'); bar != std::u16string::npos)
                readUnsigned(std::u16string_view(name).substr(bar + 1), 10, seconds, end);
            const std::u16string time = hostTimePart(2014, when);
            append(cappedLine(
                formatWide(circumstance,
                           std::array{FormatArgument::of(std::u16string_view(time)), FormatArgument::of(seconds),
                                      FormatArgument::of(seconds / 3600), FormatArgument::of(seconds % 3600 / 60),
                                      FormatArgument::of(seconds % 60)})
                    .value_or(u""),
                kPieceCapacity));
            appendName = false;
        }
        else if ((kind == 50 || kind == 51) && hasName && hasObject)
        {
            // Here the object text is a list of hexadecimal text ids, not something to show, so it
            // is taken off the line and kept as a fallback.
            const std::u16string object = line;
            line.clear();
            // Read again from the record because the copy in the line was cut to 511 units, which
            // could split or lose ids.
            const std::u16string idText = entryText(record, 20);
            std::u16string_view ids = idText;
            while (true)
            {
                std::uint32_t textId = 0;
                std::size_t end = 0;
                // An id that does not fit marks the entry as failed, yet the loop goes on with the
                // next one. A message that cannot be rendered is skipped without failing.
                if (!readUnsigned(ids, 16, textId, end))
                    ok = false;
                else if (const auto message = renderedMessage(textId, name, lcid))
                {
                    appendTitleSeparator(line, kLineCapacity);
                    append(*message);
                }
                // "10|20" yields the ids 0x10 and 0x20. The list ends at the end of the text or at
                // the first character after a number that is not a bar.
                if (end >= ids.size() || ids[end] != u'|')
                    break;
                ids.remove_prefix(end + 1);
            }
            // Nothing written leaves the object text showing.
            if (line.empty())
                line = object;
            appendName = false;
        }
        else if (kind == 52 && hasName)
        {
            // The name of kind 52 is a single hexadecimal text id. Its text is loaded directly,
            // with no arguments, and follows the object text.
            std::uint32_t textId = 0;
            std::size_t end = 0;
            if (!readUnsigned(name, 16, textId, end))
                ok = false;
            else if (std::u16string text; loadLocalizedText(textId, lcid, text) == reply::kSuccess)
            {
                appendTitleSeparator(line, kLineCapacity);
                append(text);
            }
            appendName = false;
        }
        else
        {
            // Kinds 4, 10 and 50 to 52 also come here when the name, or for 50 and 51 the object,
            // is missing. An empty circumstance leaves a trailing separator, which the next
            // appendTitleSeparator call does not double.
            if (!plain)
                appendTitleSeparator(line, kLineCapacity);
            append(circumstance);
        }
    }
    if (hasName && appendName)
    {
        if (!plain)
            appendTitleSeparator(line, kLineCapacity);
        append(name);
    }
    if (!plain && entryWord(record, 8) != 0)
    {
        // An action text that cannot be had adds nothing.
        const std::u16string action = fetchedPiece(clampedEntry(kEntryActionTexts, entryWord(record, 8)), lcid);
        // Tested before the separator is added, so a missing action text does not leave the line
        // ending in " - ".
        if (!action.empty())
        {
            appendTitleSeparator(line, kLineCapacity);
            append(action);
        }
    }
    lines.appendLine(line);
    lines.setFirstSeverity(clampedEntry(kDetailSeverities, entryWord(record, 0)));
    return ok;
}

// The status is always in the last column. Kind 1 has the rule count before it, kind 2 the rule
// and phishing counts, and other kinds neither.
std::size_t statisticsWidth(std::uint32_t scanLogKind)
{
    return scanLogKind == 2 ? 7 : (scanLogKind == 1 ? 6 : 5);
}

void buildStatisticsRow(const RecordView& record, DetailTable& table, std::uint32_t scanLogKind, std::uint32_t lcid)
{
    // A payload that does not parse leaves the cells unset, and renderDetails still finishes the
    // row without an error.
    pugi::xml_document document;
    if (!document.load_buffer(record.data, record.size))
        return;
    const pugi::xml_node statistics = statisticsElement(document);
    const std::uint32_t total = statisticU32(statistics, "TOTAL");
    const std::uint32_t infected = statisticU32(statistics, "INFECTED");
    const std::uint32_t cleaned = statisticU32(statistics, "CLEANED");
    const std::uint32_t rules = statisticU32(statistics, "RULES");
    const std::uint32_t status = statisticU32(statistics, "STATUS");
    const std::uint32_t phishing = statisticU32(statistics, "PHISHING");
    const auto number = [](std::uint32_t value) {
        return formatWide(u"%u", std::array{FormatArgument::of(value)}).value_or(u"");
    };
    // A finding outranks the scan's status: with one infected item and status 3 the row gets
    // 0x40000000, not 0x80000000.
    table.setFirstRowSeverity(infected != 0 || phishing != 0 ? 0x40000000 : (status == 3 ? 0x80000000 : 0x10000000));
    table.setCell(0, 1, number(total));
    table.setCell(0, 2, number(infected));
    // Cell 4 holds the status for kind 3, so the rule count has no place there.
    if (scanLogKind != 3)
        table.setCell(0, 4, number(rules));
    table.setCell(0, 3, number(cleaned));
    if (scanLogKind == 2)
        table.setCell(0, 5, number(phishing));
    // A status text that cannot be had leaves its cell empty.
    const std::size_t statusCell = scanLogKind == 2 ? 6 : (scanLogKind == 1 ? 5 : 4);
    table.setCell(0, statusCell, fetchedPiece(scanStatusTextId(status), lcid));
    if (const std::u16string targets = base64AttributeText(statisticNode(statistics, "TARGETS")); !targets.empty())
        table.setCell(0, 0, targets);
}

// The flag separates a template that could not be expanded from one that expanded to an empty
// text, as both return an empty string.
std::u16string expandedOrNone(const char16_t* textTemplate, const std::u16string& parameters, bool& expanded)
{
    auto text = expandTemplate(textTemplate, parameters.c_str());
    expanded = text.has_value();
    return text.value_or(u"");
}
}  // namespace

// This numbering is separate from the one in the scan statistics export, where status 1 has the
// text 0x3300000C instead of 0x3300000A.
std::uint32_t scanStatusTextId(std::uint32_t status) noexcept
{
    constexpr std::uint32_t kScanStatusTexts[] = {0x3300000B, 0x3300000A, 0x3300000C, 0x0D020007, 0x0D020050};
    return kScanStatusTexts[std::min<std::uint32_t>(status, 4)];
}

void appendTitleSeparator(std::u16string& title, std::size_t capacity)
{
    if (title.empty() || capacity == 0)
        return;
    // An earlier piece that came out empty leaves such an ending, and a second separator would
    // show as a gap.
    if (title.size() >= 3 && title.compare(title.size() - 3, 3, u" - ") == 0)
        return;
    // The separator is cut when space runs short: with capacity 512 and 510 units used, one unit
    // is left and just the first space is added.
    const std::size_t room = capacity - 1 - std::min(title.size(), capacity - 1);
    title += std::u16string_view(u" - ").substr(0, std::min<std::size_t>(3, room));
}

bool ScanLogRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || record.size == 0)
        return false;
    // Accepted by its first bytes alone; the XML is parsed when the row is built.
    if (isStatisticsDocument(record))
        return true;
    // An entry shorter than the fixed part of its version is refused like any other broken record.
    if (!record.hasFixedPart(16) || !record.hasFixedPart(entryFixedPart(entryVersion(record))))
        return false;
    const auto optionalText = [&record](std::uint64_t at) { return record.isOptionalString(entryWord(record, at)); };
    if (!optionalText(16) || !optionalText(20))
        return false;
    // The fields of later versions are checked only when the entry's version has them, matching
    // the version limits that writeRow passes to entryText.
    const std::uint32_t version = entryVersion(record);
    if (version >= 1 && !optionalText(32))
        return false;
    if (version >= 2)
    {
        if (!optionalText(40) || !optionalText(52) || !record.isByteRange(entryWord(record, 56), entryWord(record, 60)))
            return false;
        for (const std::uint64_t at : {64, 68, 72, 76, 80, 84, 88, 92})
        {
            if (!optionalText(at))
                return false;
        }
    }
    return true;
}

// Forms 5 and 6 have a title here although renderDetails does not serve them. The text is cleared
// first, so a refused form leaves it empty.
std::uint32_t ScanLogRenderer::getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                                           const RenderOption*) const
{
    text.clear();
    if (form == 3 || form == 6 || form == 10)
        return loadLocalizedText(0x0D020002, lcid, text);
    if (form == 1 || form == 5 || form == 9)
        return loadLocalizedText(m_scanLogKind == 1 ? 0x0D020001 : (m_scanLogKind == 2 ? 0x0D02004E : 0x0D020051), lcid,
                                 text);
    return kScanLogFormNotServed;
}

std::uint32_t ScanLogRenderer::renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid,
                                             std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    if (form == 3 || form == 10)
    {
        // The bytes of an XML document would otherwise be read as severity, kind and offsets.
        if (isStatisticsDocument(record))
            return kScanLogFillFailed;
        DetailLines lines;
        if (!buildEntryLine(record, lines, lcid))
            return kScanLogFillFailed;
        return finishDetailLines(lines, out, capacity);
    }
    if (form == 1 || form == 9)
    {
        const std::size_t width = statisticsWidth(m_scanLogKind);
        DetailTable table(0, width);
        buildStatisticsRow(record, table, m_scanLogKind, lcid);
        return finishDetails(table, out, capacity, width);
    }
    return kScanLogFormNotServed;
}

// The kind list is applied here and not in writeRow, which would write a row for a listed kind
// too, so this has to be asked first. Kind 51 is exported while its neighbours 50 and 52 are not.
bool ScanLogRenderer::acceptsForExport(const RecordView& record) const
{
    if (!isValidRecord(record) || isStatisticsDocument(record))
        return false;
    constexpr std::uint32_t kNotExported[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 13, 14, 17,
                                              18, 19, 20, 24, 25, 26, 47, 48, 50, 52, 54, 55, 56};
    const std::uint32_t kind = entryWord(record, 4);
    return std::find(std::begin(kNotExported), std::end(kNotExported), kind) == std::end(kNotExported);
}

// These 29 names follow the order of the writes in writeRow; a column added or moved here needs
// the same change there.
std::vector<const char*> ScanLogRenderer::getColumnNames() const
{
    return {"Time",
            "TimeNanosFraction",
            "Threat Type",
            "Threat Name",
            "Threat Flags",
            "Severity",
            "Scanner Sensitivity",
            "Scanner ID",
            "On-demand Scan ID",
            "Engine Version",
            "Object Type",
            "Object URI",
            "Action Taken",
            "Action Error",
            "Threat Handled",
            "Need Restart",
            "User Name",
            "Process Name",
            "Circumstances",
            "First Seen Time",
            "Hash",
            "Detection Event ID",
            "Raw Threat Name",
            "UserSID",
            "UserPrincipalName",
            "MailFrom",
            "MailTo",
            "MailSubject",
            "MailAttachment"};
}

bool ScanLogRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                               const RenderOption* options) const
{
    if (!isValidRecord(record) || isStatisticsDocument(record))
        return false;
    const std::uint32_t kind = entryWord(record, 4);
    const std::uint32_t action = entryWord(record, 8);
    const std::uint32_t version = entryVersion(record);
    const std::u16string name = entryText(record, 16);
    std::u16string threatName = name;
    std::u16string objectUri = entryText(record, 20);
    if (kind == 51)
    {
        if (entryWord(record, 16) == 0)
            return false;
        // The name of these entries is a parameter string.
        bool expanded = false;
        // The second template is tried when the first cannot be expanded, not when it expands to
        // an empty text. If both fail, the threat name is empty.
        threatName = expandedOrNone(u"${threatName}", name, expanded);
        if (!expanded)
            threatName = expandedOrNone(u"${causeName}", name, expanded);
        objectUri = name.empty() ? std::u16string() : expandedOrNone(u"${displName}", name, expanded);
    }
    const bool v1 = version >= 1;
    const bool v2 = version >= 2;
    const std::u16string engine = entryText(record, 32, 1);
    const std::u16string scanLog = optionFileName(options).value_or(u"");
    // File times count 100-nanosecond ticks, so the remainder of a second times 100 is
    // nanoseconds: 1234567 ticks give 123456700. Fields the entry's version lacks get fixed
    // values, which keeps the columns aligned. Actions 0 and 1 have no action text, and the
    // handled flag is 0 for actions 0 and 6. The first failed write ends the row.
    if (!row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) ||
        !row.writeInt64(static_cast<std::int64_t>(fileTime % 10000000 * 100)) || !row.writeUInt32(kNoText) ||
        !row.writeWideString(threatName.c_str()) || !row.writeUInt32(kNoText) ||
        !row.writeUInt32(clampedEntry(kExportSeverities, entryWord(record, 0))) || !row.writeUInt32(0) ||
        !row.writeUInt32(v1 ? scannerTextIdOf(entryWord(record, 24)) : kUnknownScannerTextId) ||
        !row.writeWideString(scanLog.c_str()) || !row.writeWideString(engine.c_str()) ||
        !row.writeUInt32(v1 ? clampedEntry(kEntryObjectTypeTexts, entryWord(record, 28)) : 0x1600002E) ||
        !row.writeWideString(objectUri.c_str()) ||
        !row.writeUInt32(action <= 1 ? kNoText : clampedEntry(kEntryActionTexts, action)) ||
        !row.writeUInt32(actionErrorTextId(kind)) || !row.writeUInt32(action != 0 && action != 6 ? 1 : 0) ||
        !row.writeUInt32(v2 ? entryWord(record, 36) : 0))
        return false;
    const std::u16string user = entryText(record, 68, 2);
    const std::u16string process = entryText(record, 40, 2);
    const std::u16string hash = entryText(record, 52, 2);
    if (!row.writeWideString(user.c_str()) || !row.writeWideString(process.c_str()) ||
        !row.writeUInt32(circumstanceTextId(kind)) ||
        !row.writeInt64(v2 ? static_cast<std::int64_t>(record.read<std::uint64_t>(44).value_or(0)) : 0) ||
        !row.writeWideString(hash.c_str()))
        return false;
    const std::uint32_t eventOffset = entryWord(record, 56);
    const std::uint32_t eventLength = entryWord(record, 60);
    const std::uint8_t noEventId = 0;
    // In an older entry the words at 56 and 60 may be part of a text, so the version must be
    // tested as well. Without an event id one zero byte is encoded in its place.
    const bool withEventId = v2 && eventLength != 0 && record.contains(eventOffset, eventLength);
    if (!(withEventId ? row.writeBase64(record.data + eventOffset, eventLength) : row.writeBase64(&noEventId, 1)))
        return false;
    // Offset 68 is left out because the user name was already written in its earlier column. The
    // others go in column order from "Raw Threat Name" to "MailAttachment", empty before version
    // 2.
    for (const std::uint64_t at : {64, 72, 76, 80, 84, 88, 92})
    {
        const std::u16string text = entryText(record, at, 2);
        if (!row.writeWideString(text.c_str()))
            return false;
    }
    return true;
}
}  // namespace resmod
