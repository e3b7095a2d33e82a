#include "resmod/renderers/UrlFilterRenderer.h"

#include <cstring>
#include <optional>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/TextEncoding.h"

namespace resmod
{
namespace
{
constexpr std::size_t kFilterCells = 5;
constexpr std::uint32_t kFilterFillFailed = 18004;
constexpr std::uint32_t kLetPass = 2;
constexpr std::uint32_t kListMatch = 3;
constexpr std::uint32_t kBlockedSeverity = 0x10060000;
constexpr std::uint32_t kPassedSeverity = 0x00060000;

enum class FilterLayout
{
    None,
    WebAccess,
    CategoryBlock,
    ListBlock,
};

std::uint32_t filterWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

FilterLayout layoutOf(const RecordView& record)
{
    if (record.data == nullptr || !record.hasFixedPart(4))
        return FilterLayout::None;
    const std::uint32_t first = filterWord(record, 0);
    if (first == 48 || first == 52)
        return FilterLayout::WebAccess;
    if (first == 8 && filterWord(record, 4) == 1)
        return FilterLayout::CategoryBlock;
    if (first == 8 && filterWord(record, 4) == 2)
        return FilterLayout::ListBlock;
    return FilterLayout::None;
}

bool narrowTextsPass(const RecordView& record, std::initializer_list<std::uint64_t> offsets)
{
    for (const std::uint64_t at : offsets)
    {
        if (!record.isOptionalNarrowString(filterWord(record, at)))
            return false;
    }
    return true;
}

std::uint32_t webAccessSeverity(const RecordView& record)
{
    if (filterWord(record, 0) == 52)
        return filterWord(record, 48);
    return filterWord(record, 28) == kLetPass ? kPassedSeverity : kBlockedSeverity;
}

// An 8-bit text converted as `convert` does; none for an absent one.
template <typename Convert>
std::optional<std::u16string> convertedText(const RecordView& record, std::uint64_t at, Convert convert)
{
    const std::uint32_t offset = filterWord(record, at);
    if (offset == 0)
        return std::nullopt;
    return convert(record.narrowString(offset));
}

std::u16string latin1Text(const std::string& bytes)
{
    std::u16string text;
    for (const char byte : bytes)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
    return text;
}

bool localizedCell(DetailTable& table, std::size_t cell, std::uint32_t textId, std::uint32_t lcid)
{
    std::u16string text;
    return loadLocalizedText(textId, lcid, text) == reply::kSuccess && table.setCell(0, cell, text);
}

bool fillWebAccess(const RecordView& record, std::uint32_t lcid, DetailTable& table)
{
    const auto utf8 = [](const std::string& bytes) { return utf8ToWide(bytes); };
    const auto user = convertedText(record, 12, utf8);
    const auto url = convertedText(record, 24, utf8);
    if (!user || !url || !table.setCell(0, 0, *user) || !table.setCell(0, 1, *url))
        return false;
    const bool passed = filterWord(record, 28) == kLetPass;
    if (!localizedCell(table, 2, passed ? 0x09020002 : 0x09020003, lcid))
        return false;
    table.setFirstRowSeverity(webAccessSeverity(record));
    const bool listMatch = filterWord(record, 32) == kListMatch;
    if (!localizedCell(table, 3, listMatch ? 0x09020004 : 0x09020005, lcid))
        return false;
    if (!listMatch)
        return localizedCell(table, 4, filterWord(record, 40), lcid);
    const auto entry = convertedText(record, 44, utf8);
    return entry && table.setCell(0, 4, *entry);
}

bool fillCategoryBlock(const RecordView& record, std::uint32_t lcid, DetailTable& table)
{
    table.setCell(0, 0, record.string(filterWord(record, 16)));
    const auto url = convertedText(record, 20, latin1Text);
    if (!url || !table.setCell(0, 1, *url))
        return false;
    bool blocking = false;
    std::u16string blockingList;
    const std::uint32_t first = filterWord(record, 32);
    const std::uint32_t count = filterWord(record, 28);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint64_t at = first + 12ull * i;
        std::u16string category;
        if (loadLocalizedText(filterWord(record, at + 4), lcid, category) != reply::kSuccess)
            continue;
        blocking = record.read<std::uint16_t>(at + 2).value_or(1) == 0;
        if (blocking)
            blockingList += (blockingList.empty() ? u"" : u", ") + category;
    }
    if (!blockingList.empty())
        table.setCell(0, 4, blockingList);
    if (!localizedCell(table, 2, blocking ? 0x09020003 : 0x09020002, lcid) ||
        !localizedCell(table, 3, 0x09020005, lcid))
        return false;
    table.setFirstRowSeverity(blocking ? kBlockedSeverity : kPassedSeverity);
    return true;
}

bool fillListBlock(const RecordView& record, std::uint32_t lcid, DetailTable& table)
{
    table.setCell(0, 0, record.string(filterWord(record, 16)));
    const auto url = convertedText(record, 20, latin1Text);
    const auto entry = convertedText(record, 24, latin1Text);
    if (!url || !entry || !table.setCell(0, 1, *url) || !table.setCell(0, 4, *entry))
        return false;
    const bool passed = record.read<std::uint16_t>(28).value_or(0) != 0;
    if (!localizedCell(table, 2, passed ? 0x09020002 : 0x09020003, lcid) || !localizedCell(table, 3, 0x09020004, lcid))
        return false;
    table.setFirstRowSeverity(passed ? kPassedSeverity : kBlockedSeverity);
    return true;
}
}  // namespace

bool UrlFilterRenderer::isValidRecord(const RecordView& record) const
{
    switch (layoutOf(record))
    {
    case FilterLayout::WebAccess:
        // The texts at 8, 16 and 20 are exported: the whole header and all five texts must lie in the record.
        return record.hasFixedPart(filterWord(record, 0)) && narrowTextsPass(record, {8, 12, 16, 20, 24, 44});
    case FilterLayout::CategoryBlock: {
        if (!record.hasFixedPart(36) || filterWord(record, 8) != 36 || filterWord(record, 24) != 12 ||
            !record.isOptionalString(filterWord(record, 16)) || !narrowTextsPass(record, {20}))
            return false;
        const std::uint32_t offset = filterWord(record, 32);
        const std::uint64_t count = filterWord(record, 28);
        return offset == 0 ? count == 0 : record.contains(offset, 12 * count);
    }
    case FilterLayout::ListBlock:
        return record.hasFixedPart(32) && filterWord(record, 8) == 32 &&
               record.isOptionalString(filterWord(record, 16)) && narrowTextsPass(record, {20, 24});
    case FilterLayout::None:
        break;
    }
    return false;
}

std::uint32_t UrlFilterRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                             const RenderOption*) const
{
    return loadLocalizedText(0x09020001, lcid, text);
}

std::uint32_t UrlFilterRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                               std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    DetailTable table(0, kFilterCells);
    bool filled = false;
    switch (layoutOf(record))
    {
    case FilterLayout::WebAccess:
        filled = fillWebAccess(record, lcid, table);
        break;
    case FilterLayout::CategoryBlock:
        filled = fillCategoryBlock(record, lcid, table);
        break;
    case FilterLayout::ListBlock:
        filled = fillListBlock(record, lcid, table);
        break;
    case FilterLayout::None:
        break;
    }
    if (!filled)
        return kFilterFillFailed;
    // A buffer too small for the table is handed back all zero.
    if (capacity < table.requiredSize())
        std::memset(out, 0, capacity);
    return finishDetails(table, out, capacity, kFilterCells);
}

bool UrlFilterRenderer::acceptsForExport(const RecordView& record) const
{
    return layoutOf(record) == FilterLayout::WebAccess && isValidRecord(record) && filterWord(record, 28) != kLetPass;
}

std::vector<const char*> UrlFilterRenderer::getColumnNames() const
{
    return {"Time", "Severity",  "UserName",   "UserSID",    "GroupName", "GroupSID",
            "Url",  "MatchType", "CategoryId", "MatchedUrl", "ActionId"};
}

bool UrlFilterRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                         const RenderOption*) const
{
    if (layoutOf(record) != FilterLayout::WebAccess || !isValidRecord(record))
        return false;
    const auto decode = [](const std::string& bytes) { return decodeNarrowText(bytes); };
    const auto user = convertedText(record, 12, decode);
    const auto userSid = convertedText(record, 8, decode);
    const auto group = convertedText(record, 20, decode);
    const auto groupSid = convertedText(record, 16, decode);
    const auto url = convertedText(record, 24, decode);
    if (!user || !userSid || !group || !groupSid || !url)
        return false;
    const bool listMatch = filterWord(record, 32) == kListMatch;
    std::u16string matched;
    if (listMatch)
    {
        const auto entry = convertedText(record, 44, decode);
        if (!entry)
            return false;
        matched = *entry;
    }
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeUInt32(webAccessSeverity(record)) &&
           row.writeWideString(user->c_str()) && row.writeWideString(userSid->c_str()) &&
           row.writeWideString(group->c_str()) && row.writeWideString(groupSid->c_str()) &&
           row.writeWideString(url->c_str()) && row.writeUInt32(listMatch ? 0x09020004 : 0x09020005) &&
           row.writeUInt32(listMatch ? 0 : filterWord(record, 40)) && row.writeWideString(matched.c_str()) &&
           row.writeUInt32(filterWord(record, 28) != kLetPass ? 0x09020003 : 0x09020002);
}
}  // namespace resmod
