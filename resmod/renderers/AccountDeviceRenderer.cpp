/*
 * Turns a fixed 20-byte record, whose words hold string offsets, into one detail row of three
 * cells or one export row of three columns. Both paths run isValidRecord first, and only after it
 * succeeds do they resolve the offsets.
 */
#include "resmod/renderers/AccountDeviceRenderer.h"

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kAccountRecordSize = 20;
constexpr std::size_t kAccountCells = 3;

// A word that cannot be read counts as 0, so callers need no separate error path.
std::uint32_t accountWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}
}  // namespace

bool AccountDeviceRenderer::isValidRecord(const RecordView& record) const
{
    // The order matters: the pointer and the fixed part are checked before any word is read. The
    // word at 0 must repeat the size 20, the texts at 8 and 12 are required, and the one at 16 may
    // be absent.
    return record.data != nullptr && record.hasFixedPart(kAccountRecordSize) &&
           accountWord(record, 0) == kAccountRecordSize && record.isRequiredString(accountWord(record, 8)) &&
           record.isRequiredString(accountWord(record, 12)) && record.isOptionalString(accountWord(record, 16));
}

std::uint32_t AccountDeviceRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t,
                                                   std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    DetailTable table(0, kAccountCells);
    table.setCell(0, 0, record.string(accountWord(record, 8)));
    table.setCell(0, 1, record.string(accountWord(record, 12)));
    table.setCell(0, 2, record.string(accountWord(record, 16)));
    return finishDetails(table, out, capacity, kAccountCells);
}

std::uint32_t AccountDeviceRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                 const RenderOption*) const
{
    return loadLocalizedText(0x37020001, lcid, text);
}

bool AccountDeviceRenderer::acceptsForExport(const RecordView& record) const
{
    // Narrower than the validity check: only records whose word at 4 is 0 or 1 are exported,
    // though others can still be shown in the details.
    return isValidRecord(record) && accountWord(record, 4) < 2;
}

std::vector<const char*> AccountDeviceRenderer::getColumnNames() const
{
    return {"Time", "Account", "ApplicationDevice"};
}

bool AccountDeviceRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                             const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    // The export carries exactly the three named cells; the third text belongs to the details only.
    const std::u16string account = record.string(accountWord(record, 8));
    const std::u16string device = record.string(accountWord(record, 12));
    // The cells follow the order of getColumnNames, and the && chain stops at the first write that
    // fails.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeWideString(account.c_str()) &&
           row.writeWideString(device.c_str());
}
}  // namespace resmod
