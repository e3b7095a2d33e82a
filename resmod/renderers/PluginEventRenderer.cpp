/*
 * Shows and exports events whose message is either plain text or an embedded message with a text
 * id and arguments. The record's first word is its header size and decides which later fields
 * exist: the embedded flag from 28 bytes, the two user identifiers from 36. isValidRecord checks
 * the offsets under these same conditions, and renderDetails and writeRowUnixTime rely on it
 * having passed. Details resolve the texts into table cells, while the export keeps the text id
 * and the raw arguments apart.
 */
#include "resmod/renderers/PluginEventRenderer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "resmod/renderers/JsonTextWriter.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/MessageText.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextContainer.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kPluginTitle = 0x02020003;
// When the title's text id is substituted by this one, renderDetails leaves the two identifier
// cells unset.
constexpr std::uint32_t kPluginHiddenTitle = 0x02020000;
constexpr std::uint32_t kJsonSeverity = 0x10030002;
constexpr std::uint64_t kPluginFixedPart = 24;
constexpr std::size_t kPluginCells = 6;
constexpr std::size_t kPluginTextUnits = 63;
constexpr std::uint32_t kPluginFillFailed = 18004;

// Pairs a plug-in's code with the text id of its name. Several codes may share one id, as
// 0x01000600 to 0x01000602 do, so an id cannot be turned back into a code. The rows are not in
// numeric order.
constexpr CodeText kPluginIds[] = {
    {0x01000001, 0x03000030}, {0x01000003, 0x0300005E}, {0x01000005, 0x0300004F}, {0x01000006, 0x0300004E},
    {0x01000100, 0x03000001}, {0x01000101, 0x03000002}, {0x01000102, 0x03000003}, {0x01000103, 0x03000009},
    {0x01000104, 0x03000004}, {0x01000200, 0x07000059}, {0x01000300, 0x03000006}, {0x01000400, 0x03000007},
    {0x01000600, 0x03000000}, {0x01001500, 0x0300006E}, {0x01000105, 0x0300006F}, {0x01000601, 0x03000000},
    {0x01000602, 0x03000000}, {0x01000700, 0x0300000D}, {0x01000701, 0x0300000E}, {0x01000800, 0x03000008},
    {0x01000D02, 0x03000039}, {0x01000E00, 0x03000036}, {0x01004000, 0x0300002F}, {0x01004001, 0x03000038},
    {0x01004100, 0x0300000A}, {0x01004101, 0x0300000B}, {0x01004102, 0x0300000C}, {0x01004103, 0x03000037},
    {0x01004200, 0x03000032}, {0x01004300, 0x03000031}, {0x01004002, 0x0300005C}, {0x01004003, 0x0300005D},
    {0x02000100, 0x0300001A}, {0x02000101, 0x03000010}, {0x02000102, 0x03000011}, {0x02000103, 0x03000012},
    {0x02000104, 0x03000013}, {0x02000105, 0x03000015}, {0x02000106, 0x03000016}, {0x02000107, 0x03000017},
    {0x02000108, 0x03000018}, {0x02000109, 0x03000019}, {0x0200010A, 0x0300001B}, {0x0200010B, 0x0300001C},
    {0x0200010C, 0x0300001D}, {0x0200010D, 0x0300001E}, {0x0200010E, 0x03000014}, {0x0200010F, 0x0300001F},
    {0x02000110, 0x03000020}, {0x02000111, 0x03000021}, {0x02000112, 0x03000025}, {0x02000113, 0x03000034},
    {0x02000114, 0x0300003C}, {0x02000115, 0x03000035}, {0x02000116, 0x0300003D}, {0x02000117, 0x0300003E},
    {0x02000118, 0x0300003F}, {0x02000119, 0x03000040}, {0x02000120, 0x03000022}, {0x0200019A, 0x0300003A},
    {0x02000198, 0x0300003B}, {0x02000200, 0x03000041}, {0x02000400, 0x0300000F}, {0x02000401, 0x03000026},
    {0x0200050E, 0x03000024}, {0x0200050F, 0x03000023}, {0x02000510, 0x03000033}, {0x02000600, 0x03000047},
    {0x02000601, 0x03000048}, {0x02000602, 0x03000049}, {0x02000603, 0x0300004A}, {0x02000604, 0x0300004B},
    {0x02000605, 0x0300004C}, {0x02000606, 0x0300004D}, {0x02000700, 0x03000045}, {0x02000A00, 0x03000046},
    {0x02000D00, 0x03000042}, {0x01000D00, 0x0300005F}, {0x02000D01, 0x03000044}, {0x02000E00, 0x03000043},
    {0x03000100, 0x03000027}, {0x03000200, 0x03000029}, {0x03000300, 0x03000028}, {0x03000400, 0x0300002E},
    {0x03000500, 0x0300002B}, {0x03000501, 0x0300002C}, {0x03000502, 0x0300002D}, {0x03000700, 0x0300002A},
    {0x02000698, 0x03000024}, {0x02000680, 0x03000051}, {0x02000681, 0x03000052}, {0x02000682, 0x03000053},
    {0x02000683, 0x03000054}, {0x02000686, 0x03000055}, {0x02000687, 0x03000056}, {0x02000691, 0x03000057},
    {0x02000694, 0x03000058}, {0x02000697, 0x03000059}, {0x02000480, 0x0300005A}, {0x02000515, 0x0300005B},
    {0x02000684, 0x03000060}, {0x0200069E, 0x03000061}, {0x02000123, 0x03000062}, {0x0200069D, 0x03000063},
    {0x02000124, 0x03000064}, {0x0200069A, 0x03000065}, {0x02000699, 0x03000066}, {0x020006A0, 0x03000067},
    {0x020006A3, 0x0300006B}, {0x02000201, 0x03000068}, {0x0200069C, 0x03000069}, {0x020006A2, 0x0300006A},
    {0x020006A5, 0x03000072}, {0x020006A7, 0x03000073}, {0x020006A4, 0x03000071}, {0x020006A8, 0x03000075},
};

std::uint32_t pluginWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

// The flag at 24 counts only if the header covers it: a header size of 24 means plain text
// whatever bytes follow.
bool hasEmbeddedMessage(const RecordView& record)
{
    return pluginWord(record, 0) >= 28 && pluginWord(record, 24) != 0;
}

// The embedded message as a view of its own stated size, which must lie inside the record.
std::optional<RecordView> embeddedMessage(const RecordView& record)
{
    const std::uint32_t at = pluginWord(record, 12);
    // The 16 bytes must be present before the size at +4 can be relied on; the stated size is then
    // checked in turn.
    if (at == 0 || !record.contains(at, 16))
        return std::nullopt;
    const std::uint32_t size = pluginWord(record, static_cast<std::uint64_t>(at) + 4);
    if (size < 16 || !record.contains(at, size))
        return std::nullopt;
    // Offsets inside the message now count from its own start and are bounded by its own size: for
    // a message at 40, an argument offset of 20 means record byte 60.
    return RecordView{record.data + at, size};
}

// Takes the value that follows the placeholder and an equals sign, up to the next bar or the end:
// "${UserData}=abc|x=1" gives "abc". Only the first occurrence is looked at, and without an equals
// sign right after it the result is empty.
std::u16string userDataValue(const std::u16string& data)
{
    constexpr std::u16string_view kPlaceholder = u"${UserData}";
    const auto at = data.find(kPlaceholder);
    // The length test comes before the index, so a placeholder at the very end of the text is not
    // read past.
    if (at == std::u16string::npos || at + kPlaceholder.size() >= data.size() || data[at + kPlaceholder.size()] != u'=')
        return {};
    const std::size_t start = at + kPlaceholder.size() + 1;
    const auto end = data.find(u'|', start);
    return data.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}
}  // namespace

std::uint32_t PluginEventRenderer::pluginIdOf(std::uint32_t code) noexcept
{
    return codeText(kPluginIds, code);
}

bool PluginEventRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kPluginFixedPart))
        return false;
    // The gated fields the header size announces are read, so they must be there.
    if (!record.hasFixedPart(std::min<std::uint64_t>(pluginWord(record, 0), 36)))
        return false;
    // The word at 12 has two meanings: the offset of the embedded message when the flag is set,
    // otherwise the offset of the plain text. In the first case the arguments are checked against
    // the message's own view.
    if (hasEmbeddedMessage(record))
    {
        const auto message = embeddedMessage(record);
        if (!message || !message->isOptionalString(pluginWord(*message, 12)))
            return false;
    }
    else if (!record.isOptionalString(pluginWord(record, 12)))
        return false;
    if (!record.isOptionalString(pluginWord(record, 16)) || !record.isOptionalString(pluginWord(record, 20)))
        return false;
    // Short headers end the check here; from 36 bytes on, the string at 28 must exist while the
    // one at 32 may be absent.
    return pluginWord(record, 0) < 36 ||
           (record.isRequiredString(pluginWord(record, 28)) && record.isOptionalString(pluginWord(record, 32)));
}

bool PluginEventRenderer::acceptsForExport(const RecordView& record) const
{
    // Plain-text events are never exported, since the row needs a text id, and neither are
    // severities below 0x10000000.
    return isValidRecord(record) && hasEmbeddedMessage(record) && pluginWord(record, 8) >= 0x10000000;
}

std::uint32_t PluginEventRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                 std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const std::uint32_t code = pluginWord(record, 4);
    const std::uint32_t severity = pluginWord(record, 8);
    std::u16string plugin;
    if (const std::uint32_t id = pluginIdOf(code); id != kNoText)
    {
        // The OR changes none of the ids in the table, as their top bytes are 03 and 07. A name
        // that fails to load or exceeds 63 units is dropped so that the code is shown instead.
        if (loadLocalizedText(id | 0x03000000, lcid, plugin) != reply::kSuccess || plugin.size() > kPluginTextUnits)
            plugin.clear();
    }
    // Fallback for an unknown code or a dropped name: 0x02000999 appears as "2000999".
    if (plugin.empty())
        plugin = formatWide(u"%X", std::array{FormatArgument::of(code)}).value_or(u"");

    std::u16string message;
    if (hasEmbeddedMessage(record))
    {
        // Dereferenced without a test because isValidRecord has already required a usable embedded
        // message whenever the flag is set.
        const RecordView embedded = *embeddedMessage(record);
        if (loadLocalizedText(pluginWord(embedded, 8), lcid, message) != reply::kSuccess)
            return kPluginFillFailed;
        if (const std::uint32_t arguments = pluginWord(embedded, 12); arguments != 0)
        {
            TextContainer* container = textContainer();
            // Unlike a missing plug-in name, a message that cannot be filled in fails the whole
            // rendering.
            if (container == nullptr ||
                applyMessageArguments(*container, embedded.string(arguments), lcid, message) != reply::kSuccess)
                return kPluginFillFailed;
        }
    }
    else
        message = record.string(pluginWord(record, 12));

    const bool withIdentifiers = pluginWord(record, 0) >= 36;
    const std::u16string userData = record.string(pluginWord(record, 20));
    // Both conditions are needed; with empty user data this severity produces the ordinary table.
    const bool json = severity == kJsonSeverity && !userData.empty();
    DetailTable table(json ? DetailTable::kOneCellFewerFlag : 0, kPluginCells);
    table.setFirstRowSeverity(severity);
    table.setCell(0, 0, plugin);
    table.setCell(0, 1, withoutMarkup(message));
    table.setCell(0, 2, record.string(pluginWord(record, 16)));
    if (substituteTextId(kPluginTitle) != kPluginHiddenTitle && withIdentifiers)
    {
        table.setCell(0, 3, record.string(pluginWord(record, 28)));
        table.setCell(0, 4, record.string(pluginWord(record, 32)));
    }
    // The title decides how many cells are shown, and the JSON cell goes right behind them: with a
    // count of 5 it takes index 5 and six cells are serialised.
    const std::uint64_t cellCount = titleCellCount(kPluginTitle, kPluginCells);
    if (json)
    {
        JsonTextWriter writer;
        writer.writeMember("gamer_mode_enabled_by_app", userData);
        // A title that leaves no room behind its cells fails in the serialisation below.
        if (const auto object = writer.finish())
            table.setCell(0, cellCount, *object);
    }
    return finishDetails(table, out, capacity, cellCount + (json ? 1 : 0));
}

std::uint32_t PluginEventRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                               const RenderOption*) const
{
    return loadLocalizedText(kPluginTitle, lcid, text);
}

std::vector<const char*> PluginEventRenderer::getColumnNames() const
{
    return {"Time", "Severity", "PluginId", "Code", "Params", "User", "UserSID", "UserPrincipalName", "UserData"};
}

bool PluginEventRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                           const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    // Without an embedded message the text id is written as 0 and the parameters as empty text, so
    // the row keeps its nine cells.
    const auto embedded = hasEmbeddedMessage(record) ? embeddedMessage(record) : std::nullopt;
    const std::uint32_t textId = embedded ? pluginWord(*embedded, 8) : 0;
    const std::u16string parameters = embedded ? embedded->string(pluginWord(*embedded, 12)) : std::u16string();
    const bool withIdentifiers = pluginWord(record, 0) >= 36;
    const std::u16string user = record.string(pluginWord(record, 16));
    const std::u16string userSid = withIdentifiers ? record.string(pluginWord(record, 28)) : std::u16string();
    const std::u16string userUpn = withIdentifiers ? record.string(pluginWord(record, 32)) : std::u16string();
    // Only the placeholder's value is exported, whereas renderDetails puts the whole user data
    // text into its JSON cell.
    const std::u16string userData = userDataValue(record.string(pluginWord(record, 20)));
    // The order matches getColumnNames. The Code column receives the message's text id; the
    // plug-in's own code appears only as mapped by pluginIdOf, which gives 0xFFFFFFFF for an
    // unknown one.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeUInt32(pluginWord(record, 8)) &&
           row.writeUInt32(pluginIdOf(pluginWord(record, 4))) && row.writeUInt32(textId) &&
           row.writeWideString(parameters.c_str()) && row.writeWideString(user.c_str()) &&
           row.writeWideString(userSid.c_str()) && row.writeWideString(userUpn.c_str()) &&
           row.writeWideString(userData.c_str());
}
}  // namespace resmod
