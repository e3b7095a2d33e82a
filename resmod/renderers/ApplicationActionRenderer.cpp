/*
 * Renders records that are a list of properties addressed by id, with no fixed layout beyond the
 * first four bytes. isValidRecord proves that application, action, target and account are all
 * present; the details and the export then read the same ids again. An action code outside the
 * table passes validation, so the two outputs treat it differently: the details fail, and the
 * export still writes a row.
 */
#include "resmod/renderers/ApplicationActionRenderer.h"

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kApplicationActionTitle = 0x36020001;
constexpr std::size_t kApplicationActionCells = 4;
constexpr std::size_t kLongestActionText = 255;
constexpr std::uint32_t kApplicationItem = 1;
constexpr std::uint32_t kActionItem = 2;
constexpr std::uint32_t kTargetItem = 3;
constexpr std::uint32_t kAccountItem = 4;

constexpr CodeText kApplicationActionTexts[] = {{1, 0x36020002}, {2, 0x36020003}, {3, 0x36020004}};

// The list is built over the record's own memory and size, so the record has to outlive its use.
PropertyList propertiesOf(const RecordView& record)
{
    return PropertyList{record.data, record.size};
}

// The success flag is dropped because both callers have run isValidRecord, which already read the
// same property successfully.
std::u16string itemText(const PropertyList& list, std::uint32_t id)
{
    std::u16string text;
    readPropertyText(list, id, text);
    return text;
}
}  // namespace

bool ApplicationActionRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(4))
        return false;
    const PropertyList list = propertiesOf(record);
    // Scratch space only: the reads below test that each property is a readable text, and their
    // content is discarded.
    std::u16string text;
    // The action must be exactly four bytes long, so that the following u32 read covers the whole
    // property, and its code must not be 0.
    const auto action = list.find(kActionItem);
    return readPropertyText(list, kApplicationItem, text) && action && action->size() == 4 &&
           list.u32(kActionItem, 0) != 0 && readPropertyText(list, kTargetItem, text) &&
           readPropertyText(list, kAccountItem, text);
}

std::uint32_t ApplicationActionRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                       std::uint8_t* out, std::uint64_t capacity,
                                                       const RenderOption*) const
{
    constexpr std::uint32_t kFillFailed = 18004;
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const PropertyList list = propertiesOf(record);
    // Only codes 1 to 3 have a text. Code 4, for example, is a valid record but yields kNoText and
    // ends in kFillFailed below.
    const std::uint32_t actionText = codeText(kApplicationActionTexts, list.u32(kActionItem, 0));
    std::u16string action;
    // The action's text has a fixed buffer where it is shown: a longer one fails the table.
    if (actionText == kNoText || loadLocalizedText(actionText, lcid, action) != reply::kSuccess ||
        action.size() > kLongestActionText)
        return kFillFailed;
    // The table is built only once the action text is known, so the failure above returns without
    // any cell being set.
    DetailTable table(0, kApplicationActionCells);
    table.setCell(0, 0, itemText(list, kApplicationItem));
    table.setCell(0, 1, action);
    table.setCell(0, 2, itemText(list, kTargetItem));
    table.setCell(0, 3, itemText(list, kAccountItem));
    return finishDetails(table, out, capacity, kApplicationActionCells);
}

std::uint32_t ApplicationActionRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                     const RenderOption*) const
{
    return loadLocalizedText(kApplicationActionTitle, lcid, text);
}

std::vector<const char*> ApplicationActionRenderer::getColumnNames() const
{
    return {"Time", "Application", "Action", "Target", "Account"};
}

// The Action column receives the text id and not the code or the words: action 2 is written as
// 0x36020003. An unlisted code writes kNoText.
bool ApplicationActionRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                                 const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const PropertyList list = propertiesOf(record);
    const std::u16string application = itemText(list, kApplicationItem);
    const std::u16string target = itemText(list, kTargetItem);
    const std::u16string account = itemText(list, kAccountItem);
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeWideString(application.c_str()) &&
           row.writeUInt32(codeText(kApplicationActionTexts, list.u32(kActionItem, 0))) &&
           row.writeWideString(target.c_str()) && row.writeWideString(account.c_str());
}
}  // namespace resmod
