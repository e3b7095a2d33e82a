/*
 * Renders and exports update events as a single line of text. The event type in the record selects
 * both the message and the layout of a data block elsewhere in the record. blockUseOf describes
 * that layout for isValidRecord, and buildUpdateEventText reads the block accordingly, so a change
 * to an event type has to be made in both. renderDetails and writeRowUnixTime validate the record
 * first and then share buildUpdateEventText.
 */
#include "resmod/renderers/UpdateEventRenderer.h"

#include <array>
#include <optional>

#include "resmod/renderers/DetailLines.h"
#include "resmod/renderers/RecordValueTexts.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/CodeTextTables.h"
#include "resmod/texts/ParameterString.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kUpdateRecordSize = 20;
constexpr std::uint32_t kUpdateFillFailed = 18004;
constexpr std::uint32_t kUpdateExportLanguage = 1033;

constexpr CodeText kUpdateEventTexts[] = {{3, 0x0E00006B}, {4, 0x0E000082}, {5, 0x0E000084},
                                          {6, 0x0E000085}, {7, 0x0E000086}, {8, 0x0E000083}};
constexpr CodeText kUpdateTypeTexts[] = {{0, 0x13190042}, {1, 0x13190043}, {2, 0x13190044}};

std::uint32_t updateWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

// The event's data block, whose offsets count from its own start; none when it starts outside the record.
std::optional<RecordView> dataBlock(const RecordView& record)
{
    const std::uint32_t offset = updateWord(record, 16);
    // An offset equal to the record's size passes and gives an empty block, which the fixed-part
    // check in isValidRecord then has to judge.
    if (offset > record.size)
        return std::nullopt;
    return RecordView{record.data + offset, record.size - offset};
}

// What the event type reads from the data block: a word or a time at 4, and a text offset at 4 or 8.
struct BlockUse
{
    // Bytes the block must hold. With 0 the block is not looked at, and isValidRecord accepts the
    // record without it.
    std::uint64_t fixedPart;
    // Position of the word that holds the text's offset, not the offset itself.
    std::optional<std::uint64_t> textAt;
};

BlockUse blockUseOf(std::uint32_t eventType)
{
    switch (eventType)
    {
    case 1:
        return {8, 4};
    case 2:
    case 3:
    case 9:
        return {8, std::nullopt};
    case 4:
    case 8:
        return {12, 8};
    case 5:
        // A 64-bit time at 4 ends at 12, with no text behind it.
        return {12, std::nullopt};
    default:
        return {0, std::nullopt};
    }
}

// Pads to at least four lower-case digits: 26 gives "001a".
std::u16string hexCode(std::uint32_t code)
{
    return formatWide(u"%04x", std::array{FormatArgument::of(code)}).value_or(u"");
}

// Picks a text id and named arguments by event type, then loads the message with them. Type 1
// carries its text in the record, type 2 finds its id from the error code, type 9 computes it, and
// the other known types use kUpdateEventTexts.
std::u16string buildUpdateEventText(const RecordView& record, std::uint32_t lcid)
{
    const std::uint32_t eventType = updateWord(record, 12);
    const std::optional<RecordView> block = dataBlock(record);
    // Both helpers fall back to 0 or an empty text when there is no block.
    const auto blockWord = [&block](std::uint64_t at) { return block ? updateWord(*block, at) : 0u; };
    const auto blockText = [&block, &blockWord](std::uint64_t at) {
        return block ? block->string(blockWord(at)) : std::u16string();
    };
    if (eventType == 1)
        return withoutMarkup(blockText(4));
    std::uint32_t textId = codeText(kUpdateEventTexts, eventType);
    ParameterList arguments;
    switch (eventType)
    {
    case 2:
        textId = errorCodeTextId(static_cast<std::int32_t>(blockWord(4)));
        arguments.addTextEntry(u"ErrorCode", hexCode(blockWord(4)));
        break;
    case 3:
        arguments.addTextEntry(u"ErrorCode", hexCode(blockWord(4)));
        break;
    case 4:
        arguments.addTextEntry(u"ModuleName", localizedTextOrEmpty(moduleNameTextIdOf(blockWord(4)), 0));
        arguments.addTextEntry(u"ModuleVersion", blockText(8));
        break;
    case 5: {
        const std::uint64_t when = block ? block->read<std::uint64_t>(4).value_or(0) : 0;
        std::u16string dateTime = hostDateTimeText(when);
        // Removes one trailing blank, so that it does not end up inside the message.
        if (!dateTime.empty() && dateTime.back() == u' ')
            dateTime.pop_back();
        arguments.addTextEntry(u"DateTime", dateTime);
        break;
    }
    case 8:
        arguments.addTextEntry(u"UpdateType", localizedTextOrEmpty(codeText(kUpdateTypeTexts, blockWord(4)), lcid));
        arguments.addTextEntry(u"CustomServer", blockText(8));
        break;
    case 9: {
        const std::uint32_t code = blockWord(4);
        // Codes 1 to 25 map in sequence to 0x0E000087 to 0x0E00009F, and 26 to an id outside that
        // run. With any other code there is no message and the text stays empty.
        textId = code >= 1 && code <= 25 ? 0x0E000086 + code : (code == 26 ? 0x0E0000A5 : kNoText);
        break;
    }
    default:
        break;
    }
    const std::u16string text =
        textId == kNoText ? std::u16string() : messageTextOrEmpty(textId, arguments.joinedText(), lcid);
    // Markup is removed after the message is built, so this covers the inserted arguments as well.
    return eventType == 2 ? withoutMarkup(text) : text;
}
}  // namespace

bool UpdateEventRenderer::isValidRecord(const RecordView& record) const
{
    // The first word has to equal the fixed size exactly; a larger value is refused too.
    if (record.data == nullptr || !record.hasFixedPart(kUpdateRecordSize) || updateWord(record, 0) != kUpdateRecordSize)
        return false;
    // The data block and the texts it points at must lie inside the record.
    const BlockUse use = blockUseOf(updateWord(record, 12));
    if (use.fixedPart == 0)
        return true;
    const std::optional<RecordView> block = dataBlock(record);
    if (!block || !block->hasFixedPart(use.fixedPart))
        return false;
    // The offset read here counts from the block's start, so it is checked against the block and
    // not the record.
    return !use.textAt || block->isOptionalString(updateWord(*block, *use.textAt));
}

std::uint32_t UpdateEventRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                               const RenderOption*) const
{
    return loadLocalizedText(0x0E000081, lcid, text);
}

std::uint32_t UpdateEventRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                 std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    DetailLines lines;
    lines.appendLine(buildUpdateEventText(record, lcid));
    lines.setFirstSeverity(updateWord(record, 8));
    // The details consist of exactly one line; any other row count is reported as a failure.
    if (lines.rowCount() != 1)
        return kUpdateFillFailed;
    return finishDetailLines(lines, out, capacity);
}

bool UpdateEventRenderer::acceptsForExport(const RecordView& record) const
{
    // Besides being valid, a record needs 0 or 1 in the word at 4 and a severity word of at least
    // 0x10000000.
    return isValidRecord(record) && updateWord(record, 4) <= 1 && updateWord(record, 8) >= 0x10000000;
}

std::vector<const char*> UpdateEventRenderer::getColumnNames() const
{
    return {"Time", "Event"};
}

bool UpdateEventRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                           const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    // No language is passed to this method, so the text is built in a fixed one, 1033, which is US
    // English. The two cells written next match the two names of getColumnNames.
    const std::u16string event = buildUpdateEventText(record, kUpdateExportLanguage);
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeWideString(event.c_str());
}
}  // namespace resmod
