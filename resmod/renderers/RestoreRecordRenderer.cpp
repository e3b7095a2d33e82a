#include "resmod/renderers/RestoreRecordRenderer.h"

#include <cstring>
#include <optional>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
constexpr std::size_t kRestoreCells = 8;
constexpr std::uint32_t kRestoreFillFailed = 18004;

PropertyList restoreItems(const RecordView& record)
{
    return PropertyList{record.data, record.size};
}

template <typename T>
std::optional<T> exactItem(const PropertyList& items, std::uint32_t id)
{
    const auto value = items.find(id);
    if (!value || value->size() != sizeof(T))
        return std::nullopt;
    T word{};
    std::memcpy(&word, value->data(), sizeof(T));
    return word;
}

std::u16string restoreText(const PropertyList& items, std::uint32_t id)
{
    std::u16string text;
    readPropertyText(items, id, text);
    return text;
}

std::u16string restoreHash(const PropertyList& items)
{
    const auto value = items.find(5);
    return value ? upperHexText(value->data(), value->size()) : std::u16string();
}

std::u16string restoredText(const PropertyList& items)
{
    return localizedTextOrEmpty(restoreText(items, 4).empty() ? 0x13130003 : 0x13130002, 0);
}

// The host's date and, when it can be had, a blank and its time; empty without the date.
std::u16string restoreDateTime(const std::optional<std::uint64_t>& unixTime)
{
    if (!unixTime)
        return {};
    std::u16string text = hostDateTimeText(*unixTime);
    if (!text.empty() && text.back() == u' ')
        text.pop_back();
    return text;
}
}  // namespace

bool RestoreRecordRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(4))
        return false;
    const PropertyList items = restoreItems(record);
    const auto detection = items.find(1);
    std::u16string original;
    // A usable path text must not start with its end.
    if (!detection || detection->empty() || !readPropertyText(items, 3, original) || original.empty() ||
        original.front() == u'\0')
        return false;
    std::u16string restored;
    if (readPropertyText(items, 4, restored) && (restored.empty() || restored.front() == u'\0'))
        return false;
    return !items.find(2) || items.find(2)->size() == 8;
}

std::uint32_t RestoreRecordRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t,
                                                   std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const PropertyList items = restoreItems(record);
    DetailTable table(0, kRestoreCells);
    if (!table.setCell(0, 0, restoreDateTime(exactItem<std::uint64_t>(items, 2))))
        return kRestoreFillFailed;
    table.setCell(0, 1, restoreText(items, 3));
    table.setCell(0, 2, restoreText(items, 4));
    table.setCell(0, 3, restoreHash(items));
    table.setCell(0, 4, restoredText(items));
    const std::uint32_t type = exactItem<std::uint32_t>(items, 6).value_or(1);
    table.setCell(0, 5,
                  type == 1 ? localizedTextOrEmpty(0x1C000081, 0)
                            : (type == 2 ? localizedTextOrEmpty(0x1C000086, 0) : std::u16string()));
    table.setCell(0, 6, restoreDateTime(exactItem<std::uint64_t>(items, 7)));
    table.setCell(0, 7, restoreText(items, 8));
    return finishDetails(table, out, capacity, kRestoreCells);
}

std::uint32_t RestoreRecordRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                 const RenderOption*) const
{
    return loadLocalizedText(0x05000079, lcid, text);
}

std::vector<const char*> RestoreRecordRenderer::getColumnNames() const
{
    return {"Time",     "DetectionId", "RestoredOn",  "OriginalFile", "RestoredFile",
            "FileHash", "Restored",    "RestoreType", "RetainUntil",  "FailReason"};
}

bool RestoreRecordRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                             const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const PropertyList items = restoreItems(record);
    const auto detection = *items.find(1);
    const std::u16string original = restoreText(items, 3);
    const std::u16string restored = restoreText(items, 4);
    const std::u16string hash = restoreHash(items);
    const std::u16string restoredWords = restoredText(items);
    const std::u16string reason = restoreText(items, 8);
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeBase64(detection.data(), detection.size()) &&
           row.writeInt64(static_cast<std::int64_t>(exactItem<std::uint64_t>(items, 2).value_or(0))) &&
           row.writeWideString(original.c_str()) && row.writeWideString(restored.c_str()) &&
           row.writeWideString(hash.c_str()) && row.writeWideString(restoredWords.c_str()) &&
           row.writeUInt32(exactItem<std::uint32_t>(items, 6).value_or(1)) &&
           row.writeInt64(static_cast<std::int64_t>(exactItem<std::uint64_t>(items, 7).value_or(0))) &&
           row.writeWideString(reason.c_str());
}
}  // namespace resmod
