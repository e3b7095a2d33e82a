/*
 * Turns mail log records into a table row, a list of detail lines or an export row. A record
 * starts with the size of its fixed part, and longer fixed parts carry more fields, so code that
 * reads a later field first compares that size. isValidRecord checks the offsets once, and the
 * rendering and export methods call it before they read texts. Reason texts and the nested
 * additional information have helpers shared by display and export. The product version selects
 * between two export layouts, and the column names, table id, filter and row writer must agree on
 * it.
 */
#include "resmod/renderers/MailLogRenderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "resmod/renderers/MailLogTexts.h"
#include "resmod/renderers/ReasonList.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/ProductInfo.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint64_t kMailRecordMinimum = 64;
constexpr std::size_t kMailCells = 9;
constexpr std::uint32_t kMailFillFailed = 18004;
constexpr std::uint32_t kMailFormNotServed = 18001;
constexpr std::size_t kMailLineUnits = 1023;
constexpr std::size_t kLabelCapacity = 1024;
constexpr std::size_t kValueCapacity = 512;
constexpr std::size_t kReasonCapacity = 1024;
constexpr std::size_t kFormattedReasonCapacity = 512;
// The first of these is tested against the byte at 5, which says what sections a record has; the
// other two are compared with the byte at 4.
constexpr std::uint32_t kDefenseSpam = 0x02;
constexpr std::uint32_t kDefenseMalware = 0x08;
constexpr std::uint32_t kDefenseMailbox = 0x40;

// Major goes to bits 48 and up, minor to bits 32 to 47, so a plain integer comparison orders by
// major first. 10.1 becomes 0x000A000100000000; the zero low half lets any version with the same
// upper half pass a >= test. Minor must stay below 65536.
constexpr std::uint64_t packedMailVersion(std::uint64_t major, std::uint64_t minor) noexcept
{
    return major << 48 | minor << 32;
}

// Text ids do not follow the order of the codes, so they have to be looked up and cannot be
// computed. The codes have gaps, for example 8, 18, 24 and 78.
constexpr CodeText kMailFileTypeTexts[] = {
    {1, 0x13260177},   {2, 0x1326016F},   {3, 0x13260170},   {4, 0x1326020F},   {5, 0x13260176},   {6, 0x13260172},
    {7, 0x13260210},   {9, 0x13260171},   {10, 0x1326017A},  {11, 0x13260180},  {12, 0x1326017B},  {13, 0x13260179},
    {14, 0x13260178},  {15, 0x1326017C},  {16, 0x13260185},  {17, 0x13260181},  {19, 0x1326017E},  {20, 0x1326017D},
    {21, 0x1326017F},  {22, 0x13260182},  {23, 0x13260183},  {25, 0x13260184},  {26, 0x13260186},  {27, 0x13260187},
    {28, 0x13260189},  {29, 0x13260188},  {30, 0x13260160},  {31, 0x13260161},  {32, 0x13260162},  {33, 0x1326016D},
    {34, 0x13260163},  {35, 0x1326016E},  {36, 0x13260164},  {37, 0x13260165},  {38, 0x13260166},  {39, 0x13260167},
    {40, 0x13260168},  {41, 0x13260169},  {42, 0x1326016A},  {43, 0x1326016C},  {44, 0x1326013B},  {45, 0x1326013C},
    {46, 0x1326013E},  {47, 0x13260140},  {48, 0x13260142},  {49, 0x13260157},  {50, 0x13260155},  {51, 0x13260173},
    {52, 0x13260146},  {53, 0x13260156},  {54, 0x13260158},  {55, 0x1326013D},  {56, 0x13260147},  {57, 0x1326013F},
    {58, 0x13260148},  {59, 0x13260141},  {60, 0x13260149},  {61, 0x13260151},  {62, 0x13260152},  {63, 0x13260144},
    {64, 0x1326016B},  {65, 0x13260211},  {66, 0x1326018A},  {67, 0x13260159},  {68, 0x1326015A},  {69, 0x1326015B},
    {70, 0x1326015C},  {71, 0x1326015D},  {72, 0x1326015E},  {73, 0x1326018B},  {74, 0x1326018C},  {75, 0x13260191},
    {76, 0x1326019A},  {77, 0x132601A6},  {79, 0x1326018D},  {80, 0x132601A3},  {81, 0x13260198},  {82, 0x1326019F},
    {83, 0x132601A1},  {84, 0x132601A2},  {85, 0x132601A4},  {86, 0x1326018E},  {87, 0x13260196},  {88, 0x1326019D},
    {89, 0x1326019E},  {90, 0x1326018F},  {91, 0x13260197},  {92, 0x132601A7},  {93, 0x13260190},  {94, 0x13260199},
    {95, 0x13260194},  {96, 0x13260195},  {97, 0x132601A5},  {98, 0x132601A0},  {99, 0x132601AE},  {100, 0x132601AF},
    {101, 0x132601B0}, {102, 0x13260143}, {103, 0x13260145}, {104, 0x13260192}, {105, 0x132601A8}, {106, 0x132601A9},
    {107, 0x132601AA}, {108, 0x132601AB}, {109, 0x132601AC}, {110, 0x132601AD}, {111, 0x1326014A}, {112, 0x1326014B},
    {113, 0x1326014C}, {114, 0x1326014D}, {115, 0x13260150}, {116, 0x13260153}, {117, 0x1326014F}, {118, 0x1326014E},
    {119, 0x1326015F}, {120, 0x13260154}, {121, 0x13260212}, {138, 0x13260261}, {139, 0x13260262}, {140, 0x13260263},
    {141, 0x13260264}, {145, 0x13260280}, {156, 0x132602C0}, {157, 0x132602C1}, {161, 0x132602C2}, {164, 0x132602CA},
    {165, 0x132602CB},
};

// This and the two narrower readers return 0 when the read fails, so a caller cannot tell a failed
// read from a stored 0.
std::uint32_t mailWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

std::uint16_t mailHalf(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint16_t>(at).value_or(0);
}

std::uint8_t mailByte(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint8_t>(at).value_or(0);
}

std::uint32_t fixedPart(const RecordView& record)
{
    return mailWord(record, 0);
}

// A text field of the record, empty when its offset is 0 or the field lies beyond the fixed part.
std::u16string mailText(const RecordView& record, std::uint64_t at, std::uint64_t minimumFixedPart = 0)
{
    // In a record with a shorter fixed part, the bytes at this offset are not the field. The
    // minimum is normally the field's offset plus its 4 bytes: the text at 70 needs 74, so a
    // record with a fixed part of 64 gives an empty text.
    if (fixedPart(record) < minimumFixedPart)
        return {};
    return record.string(mailWord(record, at));
}

bool modernExport()
{
    // Asked anew at each use instead of being stored. The answer decides columns, table id,
    // accepted records and row contents together, so a change here changes the whole export
    // format.
    return productInfo().appVersion >= packedMailVersion(10, 1);
}

std::u16string pipesAsCommas(std::u16string text)
{
    std::replace(text.begin(), text.end(), u'|', u',');
    return text;
}

std::u16string capped(std::u16string text, std::size_t units = kMailLineUnits)
{
    // The minimum keeps resize from padding a shorter text with NULs.
    text.resize(std::min(text.size(), units));
    return text;
}

// A text fetched into a buffer of `capacity` units: a text that does not fit with its NUL is not had.
bool fetchWithin(std::uint32_t textId, std::uint32_t lcid, std::size_t capacity, std::u16string& text)
{
    // With a capacity of 1024 the longest text that passes has 1023 units. Clearing on failure
    // keeps a caller that ignores the result from showing a text that was too long.
    if (loadLocalizedText(textId, lcid, text) != reply::kSuccess || text.size() >= capacity)
    {
        text.clear();
        return false;
    }
    return true;
}

std::u16string fetchedOrEmpty(std::uint32_t textId, std::uint32_t lcid, std::size_t capacity)
{
    std::u16string text;
    fetchWithin(textId, lcid, capacity, text);
    return text;
}

std::u16string labelledLine(std::uint32_t label, std::uint32_t lcid, std::u16string_view value)
{
    // The cap covers label, two spaces and value together: a label of 20 units leaves 1001 for the
    // value. A label that cannot be fetched is empty, and the line then starts with the two
    // spaces.
    return capped(fetchedOrEmpty(label, lcid, kLabelCapacity) + u"  " + std::u16string(value));
}

std::u16string mailFileTypeText(std::uint32_t code)
{
    // Only the low 12 bits choose the type: 0x1001 is looked up as 1 and gives text 0x13260177.
    // Codes that are not in the table give an empty text.
    const std::uint32_t textId = codeText(kMailFileTypeTexts, code & 0xFFF);
    return textId == kNoText ? std::u16string() : localizedTextOrEmpty(textId, 0);
}

// Items {u32 type, u32 length, value} back to back; the walk stops at the first that does not fit.
template <typename Visit>
void walkItems(std::span<const std::uint8_t> items, Visit visit)
{
    std::size_t at = 0;
    // The position never passes the end, so the subtraction cannot wrap. Each round moves on by at
    // least the 8 header bytes, so the walk ends even when all lengths are 0.
    while (items.size() - at >= 8)
    {
        std::uint32_t type = 0;
        std::uint32_t length = 0;
        std::memcpy(&type, items.data() + at, sizeof(type));
        std::memcpy(&length, items.data() + at + 4, sizeof(length));
        // The length is compared with what is left instead of being added to the position, so a
        // huge value cannot overflow. In 20 bytes, a first item of length 4 ends at 12; the 8
        // bytes left hold a second header, whose length must then be 0.
        if (length > items.size() - at - 8)
            return;
        visit(type, items.subspan(at + 8, length));
        at += 8 + std::size_t{length};
    }
}

std::u16string mailItemText(std::span<const std::uint8_t> value)
{
    std::u16string text;
    // Units are put together from bytes, low byte first, so the value needs no alignment. Reading
    // ends at a NUL or at the end of the item, and an odd last byte is ignored: 3 bytes give at
    // most one unit.
    for (std::size_t at = 0; at + 1 < value.size(); at += 2)
    {
        const auto unit = static_cast<char16_t>(value[at] | (value[at + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

// The value must hold at least 4 bytes; readGroup checks this before each call. memcpy is used
// because items can start at any address.
std::uint32_t itemWord(std::span<const std::uint8_t> value)
{
    std::uint32_t word = 0;
    std::memcpy(&word, value.data(), sizeof(word));
    return word;
}

// An empty optional means the item has not been seen yet. That is how readGroup keeps the first of
// repeated items, even when its text is empty.
struct InfoMember
{
    std::optional<std::u16string> name;
    std::optional<std::u16string> detection;
    std::optional<std::uint32_t> fileType;
};

struct InfoGroup
{
    std::optional<std::u16string> name;
    std::optional<std::uint16_t> kind;
    std::optional<std::u16string> detection;
    std::optional<std::uint32_t> fileType;
    std::vector<InfoMember> members;
};

// Collects one group from its items in any order. Single values are taken from the first item that
// is long enough and later ones are ignored, while each item of type 5 adds a member. Unknown
// types and items that are too short are passed over, so they do not spoil the rest of the group.
InfoGroup readGroup(std::span<const std::uint8_t> value)
{
    InfoGroup group;
    walkItems(value, [&group](std::uint32_t type, std::span<const std::uint8_t> item) {
        if (type == 2 && item.size() >= 2 && !group.name)
            group.name = mailItemText(item);
        else if (type == 3 && item.size() >= 2 && !group.kind)
            group.kind = static_cast<std::uint16_t>(item[0] | (item[1] << 8));
        else if (type == 4 && !group.detection)
            group.detection = mailItemText(item);
        else if (type == 9 && item.size() >= 4 && !group.fileType)
            group.fileType = itemWord(item);
        else if (type == 5)
        {
            InfoMember member;
            // A member's value is itself a run of items with the same header, so the same walk
            // reads it; its bounds are those of the member and not of the group.
            walkItems(item, [&member](std::uint32_t memberType, std::span<const std::uint8_t> field) {
                if (memberType == 6 && !member.name)
                    member.name = mailItemText(field);
                else if (memberType == 7 && !member.detection)
                    member.detection = mailItemText(field);
                else if (memberType == 8 && field.size() >= 4 && !member.fileType)
                    member.fileType = itemWord(field);
            });
            group.members.push_back(std::move(member));
        }
    });
    return group;
}

// Gives the bracketed tail of a line. The detection word is written even when no detection is
// known; the file type and its comma are left out when the type is absent or 0.
std::u16string detectionPart(std::u16string_view detectionWord, std::u16string_view fileTypeWord,
                             const std::optional<std::u16string>& detection,
                             const std::optional<std::uint32_t>& fileType)
{
    std::u16string part = u"  (" + std::u16string(detectionWord) + u" " + detection.value_or(u"");
    if (fileType.value_or(0) != 0)
        part += u", " + std::u16string(fileTypeWord) + u" " + mailFileTypeText(*fileType);
    return part + u")";
}
}  // namespace

// Writes the group lines to lines, to text or to both; a null pointer leaves that output out. The
// detail view passes lines, the export passes text, where each line ends with CR LF, the last one
// included.
void mailAdditionalInfo(const RecordView& record, std::uint32_t lcid, DetailLines* lines, std::u16string* text)
{
    const std::uint32_t offset = mailWord(record, 74);
    const std::uint32_t size = mailWord(record, 78);
    // The range must be checked before the span below is made, since the span uses the raw data
    // pointer and the walk only keeps to the size given here.
    if (fixedPart(record) < 82 || offset == 0 || size == 0 || !record.isByteRange(offset, size))
        return;
    const auto add = [&](const std::u16string& line) {
        const std::u16string shown = capped(line);
        if (lines != nullptr)
            lines->appendLine(shown);
        if (text != nullptr)
            *text += shown + u"\r\n";
    };
    walkItems(std::span<const std::uint8_t>(record.data + offset, size), [&](std::uint32_t type,
                                                                             std::span<const std::uint8_t> value) {
        if (type != 1)
            return;
        const InfoGroup group = readGroup(value);
        const std::u16string detectionWord = localizedTextOrEmpty(0x1D020067, 0);
        const std::u16string fileTypeWord = localizedTextOrEmpty(0x1D020068, 0);
        // An absent kind equals neither 1 nor 2, so it gets the same label as an unknown kind.
        const std::uint32_t kindLabel = group.kind == 1 ? 0x1D02005A : (group.kind == 2 ? 0x1D02005B : 0x1D020059);
        const std::u16string name = group.name.value_or(u"");
        const std::u16string line = localizedTextOrEmpty(kindLabel, lcid) + u"  " + name;
        // A group without members carries its detection on its own line. With members the group
        // line has only the name, and each member shows its own detection: a group a.zip with
        // member b.exe gives a line for a.zip and one for a.zip/b.exe.
        if (group.members.empty())
        {
            add(line + detectionPart(detectionWord, fileTypeWord, group.detection, group.fileType));
            return;
        }
        add(line);
        const std::u16string memberLabel = localizedTextOrEmpty(0x1D02005C, lcid);
        for (const InfoMember& member : group.members)
            add(memberLabel + u"  " + name + u"/" + member.name.value_or(u"") +
                detectionPart(detectionWord, fileTypeWord, member.detection, member.fileType));
    });
}

// Picks the reason from the field that belongs to the given defense value. The value is matched as
// a whole and not bit by bit, so a combination such as 0x0A finds no case and gives an empty text,
// as does a field beyond the fixed part.
std::u16string mailReasonText(const RecordView& record, std::uint32_t defense, std::uint32_t lcid)
{
    switch (defense)
    {
    case 0: {
        const std::uint16_t status = mailHalf(record, 10);
        // Only the low byte decides whether there is a reason, but the text id is looked up with
        // all 16 bits.
        if ((status & 0xFF) != 4)
            return {};
        return fetchedOrEmpty(mailStatusTextId(status), lcid, kReasonCapacity);
    }
    case 0x01:
        return mailText(record, 60);
    case 0x04:
    case 0x08:
        return mailText(record, 56);
    case 0x02: {
        ReasonList list;
        if (!list.parse(record.narrowString(mailWord(record, 52)).c_str()))
            return {};
        // Only the first reason of the list is shown; a list that parses but has no entries is
        // treated as code 0. When the arguments cannot be put into the template, the template
        // itself is returned.
        const std::uint32_t code = list.reasons().empty() ? 0 : list.reasons().front().code;
        std::u16string textTemplate;
        if (!reasonText(code, lcid, textTemplate))
            return {};
        return list.formatText(0, textTemplate, kReasonCapacity).value_or(textTemplate);
    }
    case 0x10:
        return mailText(record, 70, 74);
    case 0x20:
        return mailText(record, 88, 92);
    case 0x40:
        return mailText(record, 96, 100);
    default:
        return {};
    }
}

// Checks each offset that the other methods follow later. The first group of fields is present in
// all accepted records, as the fixed part has at least 64 bytes; later fields are checked only
// when the fixed part reaches them. A new field needs its check here as well as a size test where
// it is read.
bool MailLogRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kMailRecordMinimum) || fixedPart(record) > record.size)
        return false;
    const auto optionalText = [&record](std::uint64_t at) { return record.isOptionalString(mailWord(record, at)); };
    for (const std::uint64_t at : {28, 32, 40, 44, 48, 56, 60, 36})
    {
        if (!optionalText(at))
            return false;
    }
    if (!record.isOptionalNarrowString(mailWord(record, 52)))
        return false;
    const std::uint32_t fixed = fixedPart(record);
    if (fixed >= 68 && !optionalText(64))
        return false;
    if (fixed >= 74 && !optionalText(70))
        return false;
    // This field is a pair, offset at 74 and size at 78, so it needs a fixed part of 82 and is
    // checked as a range of bytes, not as a text.
    if (fixed >= 82 && !record.isByteRange(mailWord(record, 74), mailWord(record, 78)))
        return false;
    if (fixed >= 86 && !optionalText(82))
        return false;
    if (fixed >= 92 && !optionalText(88))
        return false;
    if (fixed >= 100 && (!optionalText(92) || !optionalText(96)))
        return false;
    if (fixed >= 112 && (!record.isOptionalNarrowString(mailWord(record, 100)) ||
                         !record.isOptionalNarrowString(mailWord(record, 104)) || !optionalText(108)))
        return false;
    return true;
}

std::uint32_t MailLogRenderer::getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                                           const RenderOption*) const
{
    // Cleared first, so a form that is not served leaves an empty text beside the error code.
    text.clear();
    if (form == 3 || form == 6)
        return loadLocalizedText(0x1D020002, lcid, text);
    if (form == 1 || form == 5)
        return loadLocalizedText(0x1D020001, lcid, text);
    return kMailFormNotServed;
}

// Form 1 fills one table row and form 3 builds the detail lines; other forms fail with
// kMailFillFailed, but only after the record itself has been accepted.
std::uint32_t MailLogRenderer::renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid,
                                             std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const std::uint32_t fixed = fixedPart(record);
    const std::uint32_t address = mailWord(record, 16);
    const std::uint8_t defense = mailByte(record, 4);
    const std::uint8_t sections = mailByte(record, 5);
    const std::uint8_t source = mailByte(record, 7);
    const std::uint16_t action = mailHalf(record, 12);
    if (form == 1)
    {
        constexpr std::uint32_t kHasDetailLines = 1;
        DetailTable table(kHasDetailLines, kMailCells);
        table.setFirstRowSeverity(mailLogSeverity(record));
        const bool recent = productInfo().appVersion >= packedMailVersion(8, 0);
        table.setCell(0, 0, address != 0 ? dottedIpv4(address) : mailText(record, 28));
        table.setCell(0, 1, mailText(record, 32));
        table.setCell(0, 2, mailText(record, 40));
        table.setCell(0, 3, recent ? mailText(record, 82, 86) : std::u16string());
        // From version 8.0 on, cell 3 holds the text at 82 and the rest follows in cells 4 to 8.
        // Before that the rest starts at cell 3, which overwrites the empty text just set, and
        // ends at cell 7. The column set of the viewer has to match.
        const std::size_t r = recent ? 4 : 3;
        table.setCell(0, r, pipesAsCommas(mailText(record, 44)));
        table.setCell(0, r + 1, mailText(record, 48));
        std::u16string defenseText;
        if (const std::uint32_t textId = mailDefenseTextId(defense);
            textId == 0 || !fetchWithin(textId, lcid, 64, defenseText))
            defenseText = u"N/A";
        table.setCell(0, r + 2, defenseText);
        std::u16string actionText = u"N/A";
        std::u16string fetched;
        if (action == 12)
        {
            // The container's template takes the action's argument as its one number.
            if (fetchWithin(0x1D02000F, lcid, 256, fetched))
            {
                // If the template is missing or cannot be formatted, the cell keeps N/A. The cap
                // of 255 matches the capacity of 256 used for the other actions, which counts the
                // NUL.
                if (auto formatted = formatWide(
                        fetched, std::array{FormatArgument::of(static_cast<std::uint32_t>(mailHalf(record, 14)))}))
                    actionText = capped(*formatted, 255);
            }
        }
        else if (const std::uint32_t textId = mailActionTextId(action);
                 textId != 0 && fetchWithin(textId, lcid, 256, fetched))
            actionText = fetched;
        table.setCell(0, r + 3, actionText);
        table.setCell(0, r + 4, mailReasonText(record, defense, lcid));
        return finishDetails(table, out, capacity, kMailCells);
    }
    if (form != 3)
        return kMailFillFailed;

    DetailLines lines;
    const auto value = [lcid](std::uint32_t textId) { return fetchedOrEmpty(textId, lcid, kValueCapacity); };
    // A numeric address of 0 means there is none, and the text at 28 is used instead. The
    // conditions here test offsets and not texts, so a field that points to an empty text still
    // gets its line.
    if (address != 0)
        lines.appendLine(labelledLine(0x1D020042, lcid, dottedIpv4(address)));
    else if (mailWord(record, 28) != 0)
        lines.appendLine(labelledLine(0x1D020042, lcid, mailText(record, 28)));
    if (mailWord(record, 32) != 0)
        lines.appendLine(labelledLine(0x1D020043, lcid, mailText(record, 32)));
    if (mailWord(record, 36) != 0)
        lines.appendLine(labelledLine(0x1D020044, lcid, mailText(record, 36)));
    if (source != 0)
        lines.appendLine(labelledLine(0x1D020041, lcid, value(mailSourceTextId(source))));
    // The note holds two parts split at the first newline. The first part is shown here, the rest
    // near the end for actions 22 and 23: "abc\ndef" gives "abc" now and "def" later. Without a
    // newline the whole note is shown here.
    const std::u16string note = mailText(record, 64, 68);
    if (fixed >= 68 && mailWord(record, 64) != 0)
        lines.appendLine(labelledLine(0x1D020045, lcid, note.substr(0, note.find(u'\n'))));
    // Each bit of the sections byte turns on a block that starts with a blank line. The order of
    // the blocks in the output is the order of these tests, not that of the bits.
    if ((sections & 0x02) != 0)
    {
        lines.appendBlankLine();
        const auto verdict = static_cast<std::int16_t>(mailHalf(record, 8));
        lines.appendLine(labelledLine(0x1D02003C, lcid,
                                      value(verdict == 1 ? 0x1D020029 : (verdict == 2 ? 0x1D02002A : 0x1D020028))));
        if (mailWord(record, 52) != 0)
        {
            ReasonList list;
            // A list that cannot be parsed adds no lines, while a single reason that cannot be
            // formatted is skipped and the others still appear.
            if (list.parse(record.narrowString(mailWord(record, 52)).c_str()))
            {
                for (std::size_t i = 0; i < list.reasons().size(); ++i)
                {
                    if (auto line = list.lineText(i, lcid, kFormattedReasonCapacity))
                        lines.appendLine(capped(*line));
                }
            }
        }
    }
    if ((sections & 0x0C) != 0)
    {
        lines.appendBlankLine();
        lines.appendLine(labelledLine(0x1D02003D, lcid, value(mailStatusTextId(mailHalf(record, 10)))));
        if (mailWord(record, 56) != 0)
            lines.appendLine(capped(mailText(record, 56)));
    }
    if ((sections & 0x01) != 0)
    {
        lines.appendBlankLine();
        lines.appendLine(labelledLine(0x1D02003E, lcid, mailText(record, 60)));
        mailAdditionalInfo(record, lcid, &lines, nullptr);
    }
    // The bit alone is not enough: the block reads the state at 68 and the list offset at 70,
    // which a fixed part shorter than 74 does not hold.
    if ((sections & 0x10) != 0 && fixed >= 74)
    {
        lines.appendBlankLine();
        const std::uint16_t state = mailHalf(record, 68);
        lines.appendLine(
            labelledLine(0x1D020054, lcid, value(state == 1 ? 0x1D020055 : (state == 2 ? 0x1D020056 : 0x1D020057))));
        const std::u16string list = mailText(record, 70);
        if (!list.empty())
        {
            std::size_t start = 0;
            while (true)
            {
                const std::size_t comma = list.find(u',', start);
                // When no comma is left, the count is npos minus start, which substr cuts down to
                // the rest of the text. "a,b" gives a line for a and one for b; "a," gives a and
                // then an empty line.
                lines.appendLine(capped(list.substr(start, comma - start)));
                if (comma == std::u16string::npos)
                    break;
                start = comma + 1;
            }
        }
    }
    if ((sections & 0x20) != 0 && fixed >= 92)
    {
        lines.appendBlankLine();
        const std::uint16_t code = mailHalf(record, 86);
        // An unknown code leaves the value empty, but the label line is still written.
        const std::u16string codeWords =
            code == 1 ? value(0x1D020063) : (code == 2 ? value(0x1D020061) : (code == 3 ? value(0x1D020062) : u""));
        lines.appendLine(labelledLine(0x1D020060, lcid, codeWords));
        if (mailWord(record, 88) != 0)
            lines.appendLine(capped(mailText(record, 88)));
    }
    // The malware bit goes first: a record with both bits set gets the malware line and none of
    // the mailbox lines.
    if ((defense & kDefenseMalware) != 0)
    {
        lines.appendBlankLine();
        lines.appendLine(capped(value(0x1D020049)));
    }
    else if ((defense & kDefenseMailbox) != 0)
    {
        // The two size tests are separate because the texts at 92 and 96 came within a fixed part
        // of 100, while the text at 108 needs 112. A record between the two sizes shows only the
        // first block.
        if (fixed >= 100)
        {
            lines.appendBlankLine();
            lines.appendLine(labelledLine(0x1D02006E, lcid, mailText(record, 96)));
            if (mailWord(record, 92) != 0)
            {
                lines.appendBlankLine();
                lines.appendLine(labelledLine(0x1D020059, lcid, mailText(record, 92)));
            }
        }
        if (fixed >= 112)
        {
            lines.appendBlankLine();
            lines.appendLine(labelledLine(0x1D02006F, lcid, pipesAsCommas(mailText(record, 108))));
        }
    }
    if (action == 18)
    {
        lines.appendBlankLine();
        lines.appendLine(capped(value(0x1D020048)));
    }
    else if ((action == 22 || action == 23) && note.find(u'\n') != std::u16string::npos)
    {
        lines.appendBlankLine();
        // The search is repeated on the full note, so this part is complete up to the line cap
        // even when the first part was cut.
        lines.appendLine(labelledLine(0x1D02004A, lcid, note.substr(note.find(u'\n') + 1)));
    }
    return finishDetailLines(lines, out, capacity);
}

bool MailLogRenderer::acceptsForExport(const RecordView& record) const
{
    if (!isValidRecord(record))
        return false;
    if (modernExport())
        return true;
    // The older layout takes only records whose byte at 5 has bit 0x02 set and whose verdict at 8
    // is 2; the newer one takes all valid records.
    return (mailByte(record, 5) & kDefenseSpam) != 0 && static_cast<std::int16_t>(mailHalf(record, 8)) == 2;
}

std::vector<const char*> MailLogRenderer::getColumnNames() const
{
    // writeRowUnixTime writes its values by position, 16 for this list and 11 for the older one,
    // so a name added, removed or moved here needs the same change there.
    if (modernExport())
        return {"Time",
                "Severity",
                "IP",
                "IPVersion",
                "MessageID",
                "Sender",
                "Recipients",
                "Subject",
                "ProtectionType",
                "Action",
                "Reason",
                "AdditionalInfo",
                "MessageSource",
                "OriginalRecipients",
                "UserUuid",
                "ItemUuid"};
    return {"Time",   "Severity", "Sender",        "Recipients", "Subject",   "Score",
            "Reason", "Action",   "MessageSource", "SenderIpv4", "SenderIpv6"};
}

std::uint32_t MailLogRenderer::getExportTableId() const
{
    // The table id belongs to the column list of the same layout, so the two must change together.
    return modernExport() ? 15 : 5;
}

// Writes one row in the layout chosen by modernExport. Defense, action and source go out as text
// ids, not as words. The writes are chained, so the first one that fails ends the row and the
// method returns false.
bool MailLogRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                       const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const std::u16string sender = mailText(record, 40);
    const std::u16string recipients = mailText(record, 44);
    const std::u16string subject = mailText(record, 48);
    const std::uint32_t address = mailWord(record, 16);
    const auto time = static_cast<std::int64_t>(unixTime);
    const std::uint8_t defense = mailByte(record, 4);
    const std::uint32_t source = mailSourceTextId(mailByte(record, 7));
    const std::uint32_t action = mailActionTextId(mailHalf(record, 12));
    if (!modernExport())
    {
        ReasonList list;
        // Whatever the parse gave: the first reason read, or code 0.
        list.parse(record.narrowString(mailWord(record, 52)).c_str());
        const std::uint32_t code = list.reasons().empty() ? 0 : list.reasons().front().code;
        const std::u16string ipv4 = dottedIpv4(address);
        const std::u16string ipv6 = mailText(record, 28);
        // The severity and the score are fixed values in this layout, and the two addresses have
        // separate columns instead of one column with a version.
        return row.writeInt64(time) && row.writeUInt32(0x40000000) && row.writeWideString(sender.c_str()) &&
               row.writeWideString(recipients.c_str()) && row.writeWideString(subject.c_str()) &&
               row.writeUInt16(100) && row.writeUInt32(reasonTextIdOfCode(code)) && row.writeUInt32(action) &&
               row.writeUInt32(source) && row.writeWideString(ipv4.c_str()) && row.writeWideString(ipv6.c_str());
    }
    const std::u16string ip = address != 0 ? dottedIpv4(address) : mailText(record, 28);
    const std::u16string messageId = mailText(record, 36);
    const bool mailbox = defense == kDefenseMailbox;
    const bool withUuids = mailbox && fixedPart(record) >= 112;
    // When the longer record has its own recipients text at 108, that one fills the Recipients
    // column and the text at 44 moves to OriginalRecipients, so neither is lost.
    const std::u16string shownRecipients = withUuids ? mailText(record, 108) : recipients;
    const std::u16string reason = mailReasonText(record, defense, 0);
    std::u16string additional;
    if (mailbox)
    {
        // Tested before the first write, so a mailbox record that is too short adds nothing to the
        // row.
        if (fixedPart(record) < 100)
            return false;
        additional = mailText(record, 92);
    }
    else
        mailAdditionalInfo(record, 0, nullptr, &additional);
    if (!row.writeInt64(time) || !row.writeUInt32(mailLogSeverity(record)) || !row.writeWideString(ip.c_str()) ||
        !row.writeUInt32(address != 0 ? 4 : 6) || !row.writeWideString(messageId.c_str()) ||
        !row.writeWideString(sender.c_str()) || !row.writeWideString(shownRecipients.c_str()) ||
        !row.writeWideString(subject.c_str()) || !row.writeUInt32(mailDefenseTextId(defense)) ||
        !row.writeUInt32(action) || !row.writeWideString(reason.c_str()) || !row.writeWideString(additional.c_str()) ||
        !row.writeUInt32(source))
        return false;
    if (withUuids)
    {
        const std::string user = record.narrowString(mailWord(record, 100));
        const std::string item = record.narrowString(mailWord(record, 104));
        return row.writeWideString(recipients.c_str()) && row.writeBytes(user.data(), user.size()) &&
               row.writeBytes(item.data(), item.size());
    }
    // The last three columns are written empty for other records, so that each finished row has 16
    // values.
    return row.writeWideString(u"") && row.writeBytes("", 0) && row.writeBytes("", 0);
}
}  // namespace resmod
