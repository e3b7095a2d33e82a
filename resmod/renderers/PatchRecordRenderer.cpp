/*
 * Exports a fixed 48-byte record as a row of eight cells: narrow texts, two times and a status
 * turned into a text id. The fixed part stores offsets of the texts, which isValidRecord checks
 * before writeRowUnixTime reads them.
 */
#include "resmod/renderers/PatchRecordRenderer.h"

#include "resmod/renderers/RendererTexts.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kPatchRecordSize = 48;
// Positions of the words that hold text offsets; each one that writeRowUnixTime passes to
// bytesCell must be listed here, or its string is read unchecked.
constexpr std::uint64_t kPatchTexts[] = {8, 12, 16, 40, 44};

constexpr CodeText kPatchStatusTexts[] = {{0, 0x33000009}, {1, 0x35110001}, {2, 0x35110004},  {3, 0x35110002},
                                          {4, 0x35110003}, {5, 0x35110005}, {6, 0x35110006},  {7, 0x3511000B},
                                          {8, 0x35110007}, {9, 0x35110008}, {10, 0x35110009}, {11, 0x3511000A}};

std::uint32_t patchRecordWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}
}  // namespace

bool PatchRecordRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kPatchRecordSize) ||
        patchRecordWord(record, 0) != kPatchRecordSize)
        return false;
    for (const std::uint64_t at : kPatchTexts)
    {
        if (!record.isOptionalNarrowString(patchRecordWord(record, at)))
            return false;
    }
    return true;
}

bool PatchRecordRenderer::acceptsForExport(const RecordView& record) const
{
    // Only records with 0 in the word at 4 are exported, though others can be valid.
    return isValidRecord(record) && patchRecordWord(record, 4) == 0;
}

std::vector<const char*> PatchRecordRenderer::getColumnNames() const
{
    return {"Identifier", "Unpatched Version", "Patched Version", "Start Time", "End Time",
            "Status",     "Application",       "Vendor"};
}

bool PatchRecordRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                           const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const auto bytesCell = [&](std::uint64_t at) {
        const std::string text = record.narrowString(patchRecordWord(record, at));
        return row.writeBytes(text.data(), text.size());
    };
    // A stored time of 0 counts as absent and is replaced by the record's own time, so with 0 at
    // 28 the end time becomes unixTime.
    const auto timeOr = [&](std::uint64_t at) {
        const std::uint64_t value = record.read<std::uint64_t>(at).value_or(0);
        return static_cast<std::int64_t>(value != 0 ? value : unixTime);
    };
    // The cells must keep the order of getColumnNames; the 64-bit times at 20 and 28 are followed
    // directly by the status at 36.
    return bytesCell(8) && bytesCell(12) && bytesCell(16) && row.writeInt64(timeOr(20)) && row.writeInt64(timeOr(28)) &&
           row.writeUInt32(codeText(kPatchStatusTexts, patchRecordWord(record, 36))) && bytesCell(40) && bytesCell(44);
}
}  // namespace resmod
