/*
 * Shows a feature change record as a detail table and as an export row. Both paths validate the
 * record first, then unpack its leading words with fieldsOf and let description build the text
 * that depends on the record's kind. Numeric codes pass through the tables below to text
 * identifiers, which the detail table localizes and the export row writes as numbers. The
 * description relies on offsets that isValidRecord has checked, so it must not run before that
 * check.
 */
#include "resmod/renderers/FeatureChangeRenderer.h"

#include <array>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/ParameterString.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kChangeTitleText = 0x2D02003E;
// The title's substitute on products that hide the user identifier cells.
constexpr std::uint32_t kChangeHiddenTitle = 0x2D020000;
constexpr std::uint64_t kChangeFixedPart = 28;
// Adds the two identifier offsets at 28 and 32 to the 28-byte part; 32 plus 4 gives 36.
constexpr std::uint64_t kChangeWithIdentifiers = 36;
constexpr std::uint64_t kDetailsBlock = 16;
constexpr std::size_t kChangeCellsPerRow = 6;

constexpr CodeText kTypeTexts[] = {{0, 0x2D020028}, {1, 0x2D020029}, {2, 0x2D020035}};
constexpr CodeText kMessages[] = {{0, 0x2D02002A}, {1, 0x2D02002B}, {2, 0x2D020036}};
constexpr CodeText kSources[] = {{0, 0x2D02002C}, {1, 0x2D02002D}, {2, 0x2D02002E}, {3, 0x2D02002F},
                                 {4, 0x2D020030}, {5, 0x2D020032}, {6, 0x2D02003C}};
constexpr CodeText kStates[] = {{0, 0x2D020001}, {1, 0x2D020002}, {2, 0x2D020003}, {3, 0x2D020004}};
// The entries are not sorted by code (0x3030000 follows 0x10000000), so a lookup must not rely on
// order. Different codes may share a text, as 0x12000000 and 0x12010000 do.
constexpr CodeText kFeatures[] = {
    {0x10000, 0x2D020005},    {0x1000001, 0x2D020006},  {0x2000000, 0x2D020007},  {0x2000001, 0x2D020008},
    {0x2000002, 0x2D020009},  {0x2010000, 0x2D02000A},  {0x2020000, 0x2D02000B},  {0x2020001, 0x2D02000C},
    {0x2030000, 0x2D02000D},  {0x3000000, 0x2D02000E},  {0x3010000, 0x2D02000F},  {0x3020000, 0x2D020010},
    {0x4000000, 0x2D020011},  {0x5000001, 0x2D02001E},  {0x85000002, 0x2D02001F}, {0x500000A, 0x2D020020},
    {0x5010001, 0x2D020021},  {0x501000A, 0x2D020022},  {0x5020001, 0x2D020023},  {0x502000B, 0x2D020024},
    {0x5020011, 0x2D020025},  {0x5040000, 0x2D020026},  {0x6000000, 0x2D020012},  {0x88000000, 0x2D020013},
    {0x9000000, 0x2D020014},  {0x9000001, 0x2D020015},  {0x9000002, 0x2D020016},  {0x9000003, 0x2D020017},
    {0xA000000, 0x2D020018},  {0xB000000, 0x2D020019},  {0xC000000, 0x2D020038},  {0xCD000000, 0x2D02001B},
    {0xCE000000, 0x2D02001C}, {0xF000000, 0x2D02001D},  {0x10000000, 0x2D020027}, {0x3030000, 0x2D020031},
    {0x3040000, 0x2D020037},  {0x11000000, 0x2D020039}, {0x11000001, 0x2D02003A}, {0x12000000, 0x13400001},
    {0x12010000, 0x13400001}, {0xC010000, 0x13410002},  {0xC020000, 0x1E00001B},  {0x9000004, 0x1200035B},
    {0x9000005, 0x131B0078},  {0xF000001, 0x13120064},  {0xC030000, 0x13300057},
};

// The members user, details, userSid and userUpn are offsets from the start of the record, while
// kind and source are codes. The two identifier offsets stay 0 when the header is too short to
// hold them.
struct Fields
{
    std::uint32_t headerSize = 0;
    std::uint32_t kind = 0;
    std::uint32_t user = 0;
    std::uint32_t details = 0;
    std::uint32_t source = 0;
    std::uint32_t userSid = 0;
    std::uint32_t userUpn = 0;
};

// Only called on a record whose fixed part is present.
Fields fieldsOf(const RecordView& record)
{
    Fields fields;
    fields.headerSize = record.read<std::uint32_t>(0).value_or(0);
    fields.kind = record.read<std::uint32_t>(12).value_or(0);
    fields.user = record.read<std::uint32_t>(16).value_or(0);
    fields.details = record.read<std::uint32_t>(20).value_or(0);
    fields.source = record.read<std::uint32_t>(24).value_or(0);
    // The header size decides, not the bytes at hand: with a header of 28 the bytes at 28 lie
    // outside it and must not be taken as an offset.
    if (fields.headerSize >= kChangeWithIdentifiers)
    {
        fields.userSid = record.read<std::uint32_t>(28).value_or(0);
        fields.userUpn = record.read<std::uint32_t>(32).value_or(0);
    }
    return fields;
}

// The details block is read for kinds 0 and 1, and for kind 2 when it has one.
bool readsDetails(const Fields& fields) noexcept
{
    return fields.kind == 0 || fields.kind == 1 || (fields.kind == 2 && fields.details != 0);
}

std::uint32_t detailWord(const RecordView& record, const Fields& fields, std::uint64_t at)
{
    // Widened before the addition so that an offset near the 32-bit limit cannot wrap: 0xFFFFFFFC
    // plus 8 stays 0x100000004 instead of becoming 4. A word that cannot be read counts as 0.
    return record.read<std::uint32_t>(static_cast<std::uint64_t>(fields.details) + at).value_or(0);
}
}  // namespace

bool FeatureChangeRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kChangeFixedPart))
        return false;
    // Dereferenced without a fallback because the check above covers this word. The record may be
    // longer than the length it states but not shorter.
    const std::uint32_t length = *record.read<std::uint32_t>(4);
    if (record.size < length)
        return false;
    const Fields fields = fieldsOf(record);
    if (!record.isRequiredString(fields.user))
        return false;
    // Every offset in the record counts from its start, the log name's too; a details block that leaves the record
    // is refused rather than read.
    if (readsDetails(fields) && !record.contains(fields.details, kDetailsBlock))
        return false;
    // Must follow the block check above, since the log name's offset lies inside the details
    // block.
    if (fields.kind == 2 && fields.details != 0 && !record.isOptionalString(detailWord(record, fields, 4)))
        return false;
    // A header that claims the identifiers has to hold them: userSid is then required and userUpn
    // optional. Header sizes below 36 skip this.
    if (fields.headerSize >= kChangeWithIdentifiers)
    {
        if (!record.hasFixedPart(kChangeWithIdentifiers) || !record.isRequiredString(fields.userSid) ||
            !record.isOptionalString(fields.userUpn))
            return false;
    }
    return true;
}

std::u16string FeatureChangeRenderer::description(const RecordView& record, std::uint32_t lcid) const
{
    const Fields fields = fieldsOf(record);
    switch (fields.kind)
    {
    case 0: {
        const std::array<std::uint32_t, 3> ids{detailWord(record, fields, 4), detailWord(record, fields, 8),
                                               detailWord(record, fields, 12)};
        // For kind 0 the first identifier alone chooses between two fixed texts, for 0 and for
        // 0xFFFFFFFF, and a list of texts.
        if (ids[0] == 0)
            return localizedTextOrEmpty(0x2D020033, lcid);
        if (ids[0] == 0xFFFFFFFF)
            return localizedTextOrEmpty(0x2D020034, lcid);
        const std::size_t count = 1 + (ids[1] != 0 ? 1 : 0) + (ids[2] != 0 ? 1 : 0);
        std::u16string text;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (i > 0)
                text += u", ";
            text += localizedTextOrEmpty(ids[i], lcid);
        }
        return text;
    }
    case 1: {
        const std::uint32_t feature = detailWord(record, fields, 4);
        ParameterList arguments;
        // A feature missing from the table is still shown, as eight hexadecimal digits: 0x123
        // becomes 0x00000123.
        if (const std::uint32_t featureText = codeText(kFeatures, feature); featureText != kNoText)
            arguments.addTextIdEntry(u"FeatureId", featureText);
        else
            arguments.addTextEntry(u"FeatureId",
                                   formatWide(u"0x%08X", std::array{FormatArgument::of(feature)}).value_or(u""));
        arguments.addTextIdEntry(u"OldState", codeText(kStates, detailWord(record, fields, 8)));
        arguments.addTextIdEntry(u"NewState", codeText(kStates, detailWord(record, fields, 12)));
        return messageTextOrEmpty(codeText(kMessages, 1), arguments.joinedText(), lcid);
    }
    case 2: {
        // Kind 2 without a details block has no log to name, so it uses the plain message; with a
        // block, another message takes the log's name.
        if (fields.details == 0)
            return messageTextOrEmpty(codeText(kMessages, 2), std::nullopt, lcid);
        ParameterList arguments;
        arguments.addTextEntry(u"LogName", record.string(detailWord(record, fields, 4)));
        return messageTextOrEmpty(0x2D02003B, arguments.joinedText(), lcid);
    }
    default:
        // The kind is not limited by isValidRecord, so kind 3 arrives here and gets an empty
        // description.
        return {};
    }
}

std::uint32_t FeatureChangeRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                   std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const Fields fields = fieldsOf(record);
    DetailTable table(0, kChangeCellsPerRow);
    const auto typeText = codeText(kTypeTexts, fields.kind);
    // An unknown kind or source leaves its cell empty and does not fail the table.
    table.setCell(0, 0, typeText == kNoText ? std::u16string() : localizedTextOrEmpty(typeText, lcid));
    table.setCell(0, 1, description(record, lcid));
    const auto sourceText = codeText(kSources, fields.source);
    table.setCell(0, 2, sourceText == kNoText ? std::u16string() : localizedTextOrEmpty(sourceText, lcid));
    table.setCell(0, 3, record.string(fields.user));
    // The same title decides here and in titleCellCount below, so the cells filled and the cells
    // counted have to be kept in step.
    if (substituteTextId(kChangeTitleText) != kChangeHiddenTitle)
    {
        table.setCell(0, 4, record.string(fields.userSid));
        table.setCell(0, 5, record.string(fields.userUpn));
    }
    return finishDetails(table, out, capacity, titleCellCount(kChangeTitleText, kChangeCellsPerRow));
}

std::uint32_t FeatureChangeRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                 const RenderOption*) const
{
    return loadLocalizedText(kChangeTitleText, lcid, text);
}

std::vector<const char*> FeatureChangeRenderer::getColumnNames() const
{
    // Seven names for the seven writes in writeRowUnixTime, in the same order.
    return {"Time", "Type", "Description", "Source", "User", "UserSID", "UserUPN"};
}

bool FeatureChangeRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                             const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const Fields fields = fieldsOf(record);
    // The language is fixed, so an exported description does not depend on the options, which are
    // not read here.
    const std::u16string text = description(record, 1033);
    const std::u16string user = record.string(fields.user);
    const std::u16string userSid = record.string(fields.userSid);
    const std::u16string userUpn = record.string(fields.userUpn);
    // Type and Source are written as decimal text identifiers: kind 1 gives 0x2D020029, written as
    // 755105833. The first refused write ends the chain with the earlier cells already in the row.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeUInt32(codeText(kTypeTexts, fields.kind)) &&
           row.writeWideString(text.c_str()) && row.writeUInt32(codeText(kSources, fields.source)) &&
           row.writeWideString(user.c_str()) && row.writeWideString(userSid.c_str()) &&
           row.writeWideString(userUpn.c_str());
}
}  // namespace resmod
