#include "resmod/renderers/UrlCategoryRenderer.h"

#include <array>
#include <cstring>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/CodeTextTables.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextEncoding.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kUrlTitleText = 0x0B02000F;
constexpr std::uint32_t kUrlTitleWithoutIdentifiers = 0x0B020001;
constexpr std::uint64_t kUrlRecordMinimum = 48;
constexpr std::uint64_t kUrlWithPrincipalName = 44;
constexpr std::uint64_t kUrlWithCategoryText = 48;
constexpr std::size_t kUrlCells = 8;
constexpr std::uint32_t kUrlFillFailed = 18004;
constexpr std::uint32_t kUrlActionCodeOption = 8;
constexpr std::uint32_t kUrlCategoryCodeOption = 9;

// The offsets of the 8-bit texts every record carries.
constexpr std::uint64_t kUrlAt = 12;
constexpr std::uint64_t kMatchingEntryAt = 16;
constexpr std::uint64_t kUserSidAt = 20;
constexpr std::uint64_t kAccountAt = 24;
constexpr std::uint64_t kUnshownTextAt = 28;
constexpr std::uint64_t kGroupAt = 32;
constexpr std::uint64_t kRequiredTexts[] = {kUrlAt, kMatchingEntryAt, kUserSidAt, kAccountAt, kUnshownTextAt, kGroupAt};

std::uint32_t urlWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

bool isCategoryAction(std::uint32_t action)
{
    return action == 0 || action == 1 || action == 50 || action == 51 || action == 55 || action == 56;
}

bool isExportedAction(std::uint32_t action)
{
    return action != 0 && action != 2 && action != 50 && action != 52;
}

bool isRequiredNarrowString(const RecordView& record, std::uint64_t offset)
{
    return offset != 0 && record.isOptionalNarrowString(offset);
}

std::u16string urlText(const RecordView& record, std::uint64_t at)
{
    return decodeNarrowText(record.narrowString(urlWord(record, at)));
}

std::u16string principalNameText(const RecordView& record)
{
    if (urlWord(record, 0) < kUrlWithPrincipalName)
        return {};
    const std::uint32_t offset = urlWord(record, 40);
    if (!record.isOptionalNarrowString(offset))
        return {};
    return decodeNarrowText(record.narrowString(offset));
}

std::uint32_t categoryTextId(const RecordView& record)
{
    if (urlWord(record, 0) >= kUrlWithCategoryText)
    {
        if (const std::uint32_t textId = urlWord(record, 44); textId != 0)
            return textId;
    }
    return categoryTextIdOfCode(urlWord(record, 4));
}

// An option's value is the address of a u32 in the caller's memory that receives a code.
void handBackCode(const RenderOption* options, std::uint32_t id, std::uint32_t code)
{
    const std::uint64_t address = findRenderOption(options, id).value_or(0);
    if (address == 0)
        return;
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &code, sizeof(code));
}
}  // namespace

bool UrlCategoryRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kUrlRecordMinimum))
        return false;
    for (const std::uint64_t at : kRequiredTexts)
    {
        if (!isRequiredNarrowString(record, urlWord(record, at)))
            return false;
    }
    return true;
}

std::uint32_t UrlCategoryRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                               const RenderOption*) const
{
    return loadLocalizedText(kUrlTitleText, lcid, text);
}

std::uint32_t UrlCategoryRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                 std::uint8_t* out, std::uint64_t capacity,
                                                 const RenderOption* options) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    DetailTable table(0, kUrlCells);
    table.setCell(0, 0, urlText(record, kAccountAt));
    if (substituteTextId(kUrlTitleText) != kUrlTitleWithoutIdentifiers)
    {
        table.setCell(0, 6, urlText(record, kUserSidAt));
        table.setCell(0, 7, principalNameText(record));
    }
    table.setCell(0, 1, urlText(record, kGroupAt));
    table.setCell(0, 2, urlText(record, kUrlAt));
    table.setCell(0, 3, urlText(record, kMatchingEntryAt));

    const std::uint32_t action = urlWord(record, 36);
    const std::uint32_t category = urlWord(record, 4);
    if (isCategoryAction(action))
    {
        std::u16string categoryText;
        const std::uint32_t textId = categoryTextId(record);
        // A category without a text of its own is shown by its number.
        if (textId == kNoTextId || loadLocalizedText(textId, lcid, categoryText) != reply::kSuccess)
            categoryText = formatWide(u"%u", std::array{FormatArgument::of(category)}).value_or(u"");
        table.setCell(0, 4, categoryText);
        handBackCode(options, kUrlCategoryCodeOption, category);
    }
    const std::uint32_t actionText = urlActionTextIdOf(action);
    std::u16string actionWords;
    if (actionText == kNoTextId || loadLocalizedText(actionText, lcid, actionWords) != reply::kSuccess)
        return kUrlFillFailed;
    table.setCell(0, 5, actionWords);
    table.setFirstRowSeverity(urlWord(record, 8));

    const std::uint32_t answer = finishDetails(table, out, capacity, titleCellCount(kUrlTitleText, kUrlCells));
    if (answer == reply::kSuccess)
        handBackCode(options, kUrlActionCodeOption, action);
    return answer;
}

bool UrlCategoryRenderer::acceptsForExport(const RecordView& record) const
{
    return isValidRecord(record) && isExportedAction(urlWord(record, 36));
}

std::vector<const char*> UrlCategoryRenderer::getColumnNames() const
{
    return {"Time", "TimeNanosFraction", "Severity",   "Account", "UserSID", "UserPrincipalName", "Group",
            "Url",  "MatchingUrl",       "CategoryId", "ActionId"};
}

bool UrlCategoryRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                   const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const std::u16string account = urlText(record, kAccountAt);
    const std::u16string userSid = urlText(record, kUserSidAt);
    const std::u16string principalName = principalNameText(record);
    const std::u16string group = urlText(record, kGroupAt);
    const std::u16string url = urlText(record, kUrlAt);
    const std::u16string matching = urlText(record, kMatchingEntryAt);
    return row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) &&
           row.writeUInt32(static_cast<std::uint32_t>(fileTime % 10000000 * 100)) &&
           row.writeUInt32(urlWord(record, 8)) && row.writeWideString(account.c_str()) &&
           row.writeWideString(userSid.c_str()) && row.writeWideString(principalName.c_str()) &&
           row.writeWideString(group.c_str()) && row.writeWideString(url.c_str()) &&
           row.writeWideString(matching.c_str()) && row.writeUInt32(categoryTextId(record)) &&
           row.writeUInt32(urlActionTextIdOf(urlWord(record, 36)));
}
}  // namespace resmod
