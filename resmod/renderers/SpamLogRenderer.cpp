/*
 * Turns mail filter records into a table row, a list of detail lines or an export row. Fields are
 * read at fixed offsets in the first 60 bytes, and isValidRecord has to pass first because it
 * checks the string offsets that the helpers follow. The half word at 14 then picks the path:
 * kinds 1 and 3 carry a report text, kind 2 carries a reason string, and other kinds are refused.
 * A verdict from the sender lists can replace or supplement either source. Render options 2 and 5
 * decide which columns and texts appear, and getTypeText has to judge them the same way as
 * renderDetails so that headings and cells line up.
 */
#include "resmod/renderers/SpamLogRenderer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "resmod/renderers/DetailLines.h"
#include "resmod/renderers/MailLogTexts.h"
#include "resmod/renderers/ReasonList.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/renderers/SpamReport.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint64_t kSpamRecordMinimum = 60;
constexpr std::size_t kSpamCells = 9;
constexpr std::uint32_t kSpamNoFormatter = 18007;
constexpr std::uint32_t kSpamFormNotServed = 18001;
constexpr std::uint32_t kSpamTextMissing = 18004;
constexpr std::size_t kSpamCellUnits = 2047;
constexpr std::size_t kSpamReasonCapacity = 1024;
constexpr std::size_t kSpamReportUnits = 2048;
constexpr std::size_t kSpamScoreUnits = 64;
constexpr std::size_t kAddressLineUnits = 64;

constexpr CodeText kSpamSourceTexts[] = {{1, 0x00020038}, {2, 0x00020039},   {3, 0x0002003A},  {4, 0x0002003B},
                                         {5, 0x0002003C}, {100, 0x0002003D}, {101, 0x0002003E}};

// The decisive mark is what listVerdictText returns. For report kinds, true makes the callers skip
// the report; with false the list text is still produced and spamDetailLines adds it after the
// report's lines.
struct ListKind
{
    std::uint32_t kind;
    std::uint32_t textId;
    bool decisive;
};
constexpr ListKind kListKinds[] = {
    {0, 0x0002002E, true},   {1, 0x0002002F, true},   {2, 0x00020030, false}, {3, 0x00020031, true},
    {4, 0x00020032, true},   {5, 0x00020033, false},  {10, 0x00020040, true}, {11, 0x00020041, true},
    {12, 0x00020042, true},  {13, 0x00020043, false}, {14, 0x00020044, true}, {15, 0x00020045, true},
    {16, 0x00020046, false},
};
constexpr const char16_t* kListCodes[] = {u"UWL", u"UBL", u"UEL", u"GWL", u"GBL", u"GEL"};

// A failed read gives 0, which the callers also take as "field not set", so they need no separate
// error path.
std::uint32_t spamWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

std::uint16_t spamHalf(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint16_t>(at).value_or(0);
}

std::u16string spamText(const RecordView& record, std::uint64_t at)
{
    return record.string(spamWord(record, at));
}

// The minimum matters: resizing straight to the limit would pad a shorter text with NULs.
std::u16string capUnits(std::u16string text, std::size_t units)
{
    text.resize(std::min(text.size(), units));
    return text;
}

// Verdicts 7 and 8, which get the highest value here, are also the two that listVerdictText
// answers with a fixed text.
std::uint32_t verdictSeverity(std::uint16_t verdict)
{
    if (verdict == 1 || verdict == 6)
        return 0x40000000;
    if (verdict == 7 || verdict == 8)
        return 0x80000000;
    return DetailTable::kOrdinarySeverity;
}

// An absent option does not count as off; it must be present with the value 0.
bool option2Off(const RenderOption* options)
{
    const auto value = findRenderOption(options, 2);
    return value && *value == 0;
}

// The order of the tests sets the priority, and 0x08 and 0x200 have a second role as modifiers.
// Flags 0x0A give 0x00020003 and 0x02 alone gives 0x00020004, while 0x08 without 0x02 or 0x20
// gives 0x00020007.
std::uint32_t spamActionTextId(std::uint16_t flags, bool allowBit0)
{
    if ((flags & 0x02) != 0)
        return (flags & 0x08) != 0 ? 0x00020003 : 0x00020004;
    if ((flags & 0x20) != 0)
        return (flags & 0x200) != 0 ? 0x00020005 : 0x00020006;
    constexpr CodeText kFlagTexts[] = {
        {0x08, 0x00020007}, {0x1000, 0x00020034}, {0x2000, 0x00020035}, {0x4000, 0x00020036}, {0x8000, 0x00020037}};
    for (const CodeText& row : kFlagTexts)
    {
        if ((flags & row.code) != 0)
            return row.textId;
    }
    // Bit 0 counts last, when no other tested flag is set, and just if the caller allows it; the
    // export does, the table decides by options.
    return (flags & 0x01) != 0 && allowBit0 ? 0x00020008 : kNoText;
}

// An 8-bit text of the record in the host's system code page, within `capacity` units with its NUL; empty when it
// is absent or the host cannot convert it.
std::u16string systemCodePageText(const RecordView& record, std::uint64_t at, std::size_t capacity)
{
    constexpr std::uint32_t kMultibyteToWide = 600;
    const std::uint32_t offset = spamWord(record, at);
    // The host gets a raw pointer and a length of -1 instead of a size, so the offset has to be
    // checked before the call.
    if (offset == 0 || !record.isOptionalNarrowString(offset))
        return {};
    // One unit more than the host is told about, all of them NUL, so a text that fills the
    // capacity is still followed by a NUL.
    std::vector<char16_t> buffer(capacity + 1, u'\0');
    std::uint64_t count = 0;
    const auto* source = reinterpret_cast<const char*>(record.data + offset);
    if (callHost(kMultibyteToWide, {slot(source), static_cast<std::uint32_t>(-1), slot(buffer.data()), capacity, 0,
                                    slot(&count)}) != reply::kSuccess ||
        static_cast<std::uint32_t>(count) == 0)
        return {};
    // The host's text is cut at our buffer's end whatever it wrote.
    return std::u16string(buffer.data(), std::find(buffer.data(), buffer.data() + capacity, u'\0'));
}

// The highest byte is the first number: 0xC0A80001 passes 192, 168, 0 and 1 to the template. A
// template of 64 units or more, or one that cannot be formatted, gives an empty text, and
// spamDetailLines then leaves the line out.
std::u16string addressLine(std::uint32_t address, std::uint32_t lcid, std::size_t units)
{
    const std::u16string textTemplate = localizedTextOrEmpty(0x00020001, lcid);
    if (textTemplate.size() >= kAddressLineUnits)
        return {};
    const auto text = formatWide(
        textTemplate, std::array{FormatArgument::of(address >> 24), FormatArgument::of((address >> 16) & 0xFF),
                                 FormatArgument::of((address >> 8) & 0xFF), FormatArgument::of(address & 0xFF)});
    return capUnits(text.value_or(u""), units);
}

// The record already holds this address as text, so it goes into the template as it is. The limit
// of 64 units applies to the template, and units to the finished line.
std::u16string secondAddressLine(const RecordView& record, std::uint32_t lcid, std::size_t units)
{
    const std::u16string textTemplate = localizedTextOrEmpty(0x00020002, lcid);
    if (textTemplate.size() >= kAddressLineUnits)
        return {};
    const std::u16string second = spamText(record, 44);
    return capUnits(formatWide(textTemplate, std::array{FormatArgument::of(std::u16string_view(second))}).value_or(u""),
                    units);
}

// The text of a verdict taken from the filter's lists; true when it decides the reason alone.
bool listVerdictText(const RecordView& record, std::uint32_t lcid, std::u16string& out)
{
    const std::uint16_t verdict = spamHalf(record, 10);
    // These two verdicts settle the reason before the list verdict at 28 is looked at.
    if (verdict == 7 || verdict == 8)
    {
        out = capUnits(localizedTextOrEmpty(verdict == 7 ? 0x0002002C : 0x0002002D, 0), kSpamReasonCapacity - 1);
        return true;
    }
    // The sign bit marks a list verdict, bits 16 to 23 hold the list kind and the low 16 bits the
    // position in the sender list. 0x80030002 is kind 3, which is decisive, with the third sender.
    const auto listVerdict = static_cast<std::int32_t>(spamWord(record, 28));
    if (listVerdict >= 0)
        return false;
    const std::uint32_t kind = (static_cast<std::uint32_t>(listVerdict) >> 16) & 0xFF;
    const auto found = std::find_if(std::begin(kListKinds), std::end(kListKinds),
                                    [kind](const ListKind& row) { return row.kind == kind; });
    if (found == std::end(kListKinds))
        return false;
    std::u16string textTemplate = localizedTextOrEmpty(found->textId, lcid);
    // An oversized template is replaced by an empty one, but the return value still follows the
    // kind.
    if (textTemplate.size() >= 512)
        textTemplate.clear();
    // The matching entry of the sender list, or its last entry when the list is shorter.
    std::u16string entry = u"?";
    // Without a sender string the "?" stays and fills the template's place.
    if (spamWord(record, 32) != 0)
    {
        const std::u16string senders = spamText(record, 32);
        std::size_t start = 0;
        // Positions count from 0, one comma skipped for each step: in "a,b,c" position 1 reaches
        // "b", and position 5 stops at "c".
        for (std::uint32_t n = static_cast<std::uint32_t>(listVerdict) & 0xFFFF; n > 0; --n)
        {
            const std::size_t comma = senders.find(u',', start);
            if (comma == std::u16string::npos)
                break;
            start = comma + 1;
        }
        // When no comma follows, find returns npos, and npos minus start is still at least the
        // rest of the text, so the last entry is taken whole. One leading blank is removed, as in
        // "a, b"; further ones stay.
        entry = senders.substr(start, senders.find(u',', start) - start);
        if (!entry.empty() &&
            (entry.front() == u' ' || entry.front() == u'\t' || entry.front() == u'\r' || entry.front() == u'\n'))
            entry.erase(0, 1);
        entry = capUnits(entry, 255);
    }
    out = capUnits(formatWide(textTemplate, std::array{FormatArgument::of(std::u16string_view(entry))}).value_or(u""),
                   kSpamReasonCapacity - 1);
    return found->decisive;
}

bool isReportKind(std::uint16_t kind)
{
    return kind == 1 || kind == 3;
}

// Accepts the report kinds plus kind 2. It is kept apart from isValidRecord, so a well-formed
// record of another kind is valid and still cannot be rendered.
bool hasFormatter(const RecordView& record)
{
    const std::uint16_t kind = spamHalf(record, 14);
    return kind == 1 || kind == 2 || kind == 3;
}

// The reasons of a kind-2 record's reason string; false for an absent one.
bool parseRecordReasons(const RecordView& record, ReasonList& list)
{
    const std::uint32_t offset = spamWord(record, 48);
    // The string is a temporary that lives just until parse returns.
    return list.parse(offset == 0 ? nullptr : record.narrowString(offset).c_str());
}

// Builds a compact diagnostic text whose first letter tells the kind: M for 1, B for 3 and H for
// the rest. A kind-1 record with list verdict 0x80010003 starts with "M,UBL:3", then the report
// and the additional text follow, each after a "|" when present.
std::u16string spamInfo(const RecordView& record, bool infoEnabled)
{
    const std::uint16_t kind = spamHalf(record, 14);
    // The switch infoEnabled has no effect on this branch. The conversion gets two units less to
    // make room for the "H|" in front.
    if (!isReportKind(kind))
        return capUnits(u"H|" + systemCodePageText(record, 48, kSpamReportUnits - 2), kSpamCellUnits);
    if (!infoEnabled)
        return {};
    std::u16string info(1, kind == 1 ? u'M' : u'B');
    if (const auto listVerdict = static_cast<std::int32_t>(spamWord(record, 28)); listVerdict < 0)
    {
        const std::uint32_t listKind = (static_cast<std::uint32_t>(listVerdict) >> 16) & 0xFF;
        const std::u16string_view code = listKind < std::size(kListCodes) ? kListCodes[listKind] : u"???";
        info +=
            u"," + formatWide(u"%s:%d", std::array{FormatArgument::of(code),
                                                   FormatArgument::of(static_cast<std::int32_t>(listVerdict & 0xFFFF))})
                       .value_or(u"");
    }
    if (spamWord(record, 48) != 0)
        info += u"|" + systemCodePageText(record, 48, kSpamReportUnits);
    if (spamWord(record, 56) != 0)
    {
        std::u16string additional = systemCodePageText(record, 56, kSpamReportUnits);
        // Trailing line breaks go first, as the loop below would turn them into commas at the end
        // of the text.
        while (!additional.empty() && (additional.back() == u'\r' || additional.back() == u'\n'))
            additional.pop_back();
        std::u16string cleaned;
        for (std::size_t i = 0; i < additional.size(); ++i)
        {
            const char16_t unit = additional[i];
            // A CR LF pair counts as one break and becomes ", ", while a lone CR or LF becomes ","
            // and a tab a space. The extra step of i keeps the LF of a pair from adding a second
            // comma.
            if (unit == u'\r' && i + 1 < additional.size() && additional[i + 1] == u'\n')
            {
                cleaned += u", ";
                ++i;
            }
            else if (unit == u'\r' || unit == u'\n')
                cleaned += u',';
            else
                cleaned += unit == u'\t' ? u' ' : unit;
        }
        info += u"|" + cleaned;
    }
    return capUnits(info, kSpamCellUnits);
}

bool spamHasDetails(const RecordView& record, const RenderOption* options)
{
    const bool address = spamWord(record, 16) != 0;
    // Tests the text itself, so an offset that leads to an empty string does not count as an
    // address.
    const bool secondAddress = !spamText(record, 44).empty();
    // For report kinds the string at 48 does not count here; just the two addresses do.
    if (isReportKind(spamHalf(record, 14)))
        return secondAddress || address;
    if (option2Off(options))
        return spamWord(record, 48) != 0;
    return address || secondAddress || spamWord(record, 48) != 0;
}

// Gives the single text for the reason cell, while spamDetailLines lists them all. An empty result
// is normal and means that nothing was found to say.
std::u16string spamReason(const RecordView& record, std::uint32_t lcid, const RenderOption* options)
{
    std::u16string reason;
    if (isReportKind(spamHalf(record, 14)))
    {
        std::u16string verdictText;
        // A list text that is not decisive is dropped here, since the cell has room for one reason
        // and the report's first text takes it.
        if (listVerdictText(record, lcid, verdictText))
            reason = verdictText;
        else
        {
            const auto texts = parseSpamReport(systemCodePageText(record, 48, kSpamCellUnits),
                                               systemCodePageText(record, 52, kSpamScoreUnits - 1), true);
            if (texts && !texts->empty())
                reason = texts->front();
            // With option 2 off, verdict 4 shows no report reason; a decisive list text is not
            // affected, as it took the other branch.
            if (option2Off(options) && spamHalf(record, 10) == 4)
                reason.clear();
        }
        return capUnits(reason, kSpamCellUnits);
    }
    ReasonList list;
    if (parseRecordReasons(record, list))
    {
        // A string that parses to no reasons is looked up as code 0. If the reason's arguments
        // cannot be formatted, the bare template is shown.
        const std::uint32_t code = list.reasons().empty() ? 0 : list.reasons().front().code;
        std::u16string textTemplate;
        if (reasonText(code, lcid, textTemplate))
            reason = list.formatText(0, textTemplate, kSpamReasonCapacity).value_or(textTemplate);
    }
    else
        listVerdictText(record, lcid, reason);
    return capUnits(reason, kSpamCellUnits);
}

// The order depends on the kind: reports list their reasons first and the addresses last, while
// kind 2 puts the addresses first, then a blank line, then the reasons.
void spamDetailLines(const RecordView& record, DetailLines& lines, std::uint32_t lcid, const RenderOption* options)
{
    const std::uint32_t address = spamWord(record, 16);
    const bool secondAddress = spamWord(record, 44) != 0;
    if (isReportKind(spamHalf(record, 14)))
    {
        std::u16string verdictText;
        if (listVerdictText(record, lcid, verdictText))
            lines.appendLine(verdictText);
        else
        {
            const auto texts = parseSpamReport(systemCodePageText(record, 48, kSpamCellUnits),
                                               systemCodePageText(record, 52, kSpamScoreUnits - 1), false);
            if (texts)
            {
                for (const std::u16string& text : *texts)
                    lines.appendLine(text);
            }
            // Reached when the list verdict was not decisive, so its text adds to the report's
            // lines instead of replacing them.
            if (!verdictText.empty())
                lines.appendLine(verdictText);
        }
        if (address != 0)
        {
            if (const std::u16string line = addressLine(address, lcid, kSpamCellUnits); !line.empty())
                lines.appendLine(line);
        }
        if (secondAddress)
        {
            if (const std::u16string line = secondAddressLine(record, lcid, kSpamCellUnits); !line.empty())
                lines.appendLine(line);
        }
        return;
    }
    // With option 2 off a kind-2 record lists its reasons alone, without addresses or the blank
    // line.
    if (!option2Off(options))
    {
        if (address != 0)
        {
            if (const std::u16string line = addressLine(address, lcid, kAddressLineUnits); !line.empty())
                lines.appendLine(line);
        }
        if (secondAddress)
        {
            if (const std::u16string line = secondAddressLine(record, lcid, kAddressLineUnits); !line.empty())
                lines.appendLine(line);
        }
        // The blank line depends on the record's fields, not on whether an address line was really
        // added.
        if (address != 0 || secondAddress)
            lines.appendBlankLine();
    }
    if (spamWord(record, 48) != 0)
    {
        ReasonList list;
        // The reasons read before a break in the string are shown too.
        parseRecordReasons(record, list);
        for (std::size_t i = 0; i < list.reasons().size(); ++i)
        {
            // A reason that has no line text is skipped and the later ones are still listed.
            if (auto line = list.lineText(i, lcid, kSpamReasonCapacity))
                lines.appendLine(*line);
        }
    }
}

// Option 4 may name a u64 in the caller's memory that receives the message's Unix time.
void handBackTime(const RenderOption* options, std::uint64_t unixTime)
{
    const std::uint64_t address = findRenderOption(options, 4).value_or(0);
    // The caller must provide eight writable bytes at that address. Copying bytewise means that it
    // need not be aligned, and an absent or zero option writes nothing.
    if (address != 0)
        std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &unixTime, sizeof(unixTime));
}
}  // namespace

bool SpamLogRenderer::isValidRecord(const RecordView& record) const
{
    // The last field is the 4-byte offset at 56, which ends at 60, so this one size check covers
    // all the fixed fields.
    if (record.data == nullptr || !record.hasFixedPart(kSpamRecordMinimum))
        return false;
    // The offsets at 32 to 44 lead to wide strings and those at 48 to 56 to 8-bit ones, which is
    // why the two groups need different checks.
    for (const std::uint64_t at : {32, 36, 40, 44})
    {
        if (!record.isOptionalString(spamWord(record, at)))
            return false;
    }
    for (const std::uint64_t at : {48, 52, 56})
    {
        if (!record.isOptionalNarrowString(spamWord(record, at)))
            return false;
    }
    return true;
}

std::uint32_t SpamLogRenderer::getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                                           const RenderOption* options) const
{
    text.clear();
    std::uint32_t textId = 0;
    if (form == 3 || form == 6)
        textId = 0x0002000A;
    else if (form == 1 || form == 5)
        textId = option2Off(options) || findRenderOption(options, 5).value_or(0) != 0 ? 0x0002002B : 0x00020009;
    else
        return kSpamFormNotServed;
    text = localizedTextOrEmpty(textId, lcid);
    // An empty text is reported as missing, so a caller that gets success has a title to show.
    return text.empty() ? kSpamTextMissing : reply::kSuccess;
}

std::uint32_t SpamLogRenderer::renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid,
                                             std::uint8_t* out, std::uint64_t capacity,
                                             const RenderOption* options) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    // The kind is checked after the layout and before the form, so a record of another kind gets
    // this answer for whatever form is asked.
    if (!hasFormatter(record))
        return kSpamNoFormatter;
    if (form == 3)
    {
        DetailLines lines;
        spamDetailLines(record, lines, lcid, options);
        return finishDetailLines(lines, out, capacity);
    }
    if (form != 1)
        return kSpamFormNotServed;

    // Option 5 shows the source and allows bit 0 of the action flags, whatever option 2 says.
    // Option 2 off by itself shows the source but drops bit 0; with neither, the source is hidden
    // and bit 0 is allowed.
    const bool everything = findRenderOption(options, 5).value_or(0) != 0;
    const bool secondOff = option2Off(options);
    const bool showSource = everything || secondOff;
    const bool infoEnabled = showSource;
    const bool allowBit0 = everything || !secondOff;

    const std::u16string reason = spamReason(record, lcid, options);
    // With option 2 off this is false even when there is a reason.
    const bool withLines = !secondOff && (!reason.empty() || spamHasDetails(record, options));
    DetailTable table(withLines ? 1 : 0, kSpamCells);
    table.setFirstRowSeverity(verdictSeverity(spamHalf(record, 10)));
    table.setCell(0, 0, spamText(record, 32));
    table.setCell(0, 1, spamText(record, 36));
    table.setCell(0, 2, spamText(record, 40));
    // A zero time leaves the cell empty and the caller's memory for option 4 untouched.
    if (const std::uint64_t fileTime = record.read<std::uint64_t>(20).value_or(0); fileTime != 0)
    {
        const std::uint64_t unixTime = unixSeconds(fileTime);
        handBackTime(options, unixTime);
        table.setCell(0, 3, hostDateTimeText(unixTime));
    }
    table.setCell(0, 4,
                  formatWide(u"%u", std::array{FormatArgument::of(static_cast<std::uint32_t>(spamHalf(record, 8)))})
                      .value_or(u""));
    table.setCell(0, 5, reason);
    if (const std::uint32_t action = spamActionTextId(spamHalf(record, 12), allowBit0); action != kNoText)
        table.setCell(0, 6, capUnits(localizedTextOrEmpty(action, lcid), kSpamCellUnits));
    // Cell 7 is the source or, without it, the info text, which otherwise moves to cell 8. The
    // table has nine cells either way, so the 9 or 8 given to finishDetails must follow the same
    // showSource.
    std::size_t next = 7;
    if (showSource)
    {
        const std::uint32_t source = codeText(kSpamSourceTexts, spamHalf(record, 6));
        table.setCell(0, next++,
                      source == kNoText ? std::u16string()
                                        : capUnits(localizedTextOrEmpty(source, lcid), kSpamCellUnits));
    }
    table.setCell(0, next, spamInfo(record, infoEnabled));
    return finishDetails(table, out, capacity, showSource ? 9 : 8);
}

// Eleven names in the order of the write chain below; a new column needs a change in both places.
std::vector<const char*> SpamLogRenderer::getColumnNames() const
{
    return {"Time",   "Severity", "Sender",        "Recipients", "Subject",   "Score",
            "Reason", "Action",   "MessageSource", "SenderIpv4", "SenderIpv6"};
}

bool SpamLogRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                       const RenderOption*) const
{
    if (!isValidRecord(record) || !hasFormatter(record))
        return false;
    // Report kinds keep kNoText, as their reason exists just as text and has no id to export.
    std::uint32_t reasonId = kNoText;
    if (!isReportKind(spamHalf(record, 14)))
    {
        ReasonList list;
        // The result is not needed: an absent string leaves no reasons to read, and the code then
        // falls back to 0.
        parseRecordReasons(record, list);
        reasonId = reasonTextIdOfCode(list.reasons().empty() ? 0 : list.reasons().front().code);
    }
    const std::u16string sender = spamText(record, 32);
    const std::u16string recipients = spamText(record, 36);
    const std::u16string subject = spamText(record, 40);
    const std::u16string ipv4 = dottedIpv4(spamWord(record, 16));
    // The time comes from the argument, not from the record's own field at 20. Reason, action and
    // source go out as text ids instead of localized texts, and the last column, SenderIpv6, is
    // written empty.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) &&
           row.writeUInt32(verdictSeverity(spamHalf(record, 10))) && row.writeWideString(sender.c_str()) &&
           row.writeWideString(recipients.c_str()) && row.writeWideString(subject.c_str()) &&
           row.writeUInt16(spamHalf(record, 8)) && row.writeUInt32(reasonId) &&
           row.writeUInt32(spamActionTextId(spamHalf(record, 12), true)) &&
           row.writeUInt32(codeText(kSpamSourceTexts, spamHalf(record, 6))) && row.writeWideString(ipv4.c_str()) &&
           row.writeWideString(u"");
}
}  // namespace resmod
