/*
 * Renders detection records in two shapes: a localized detail row of eight cells, and an export
 * row of fifteen columns that adds the time, the numeric ids and two raw byte ranges in base64.
 * Both shapes depend on isValidRecord, which checks the string offsets and byte ranges before
 * anything follows them. They differ when the detection type has no loadable text: the details
 * fail, while the export writes an empty cell beside the numeric id.
 */
#include "resmod/renderers/AiToolDetectionRenderer.h"

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
// The last fixed word is at offset 60, so 60 + 4 = 64 bytes are the least a record can have.
constexpr std::uint64_t kAiRecordMinimum = 64;
constexpr std::uint32_t kAiTitleText = 0x1B020002;
constexpr std::size_t kAiCells = 8;
constexpr std::uint32_t kAiFillFailed = 18004;
constexpr std::uint32_t kAiExportLanguage = 1033;

std::uint32_t aiWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

std::u16string aiText(const RecordView& record, std::uint64_t at)
{
    return record.string(aiWord(record, at));
}

// Reads a pair of words, the offset at offsetAt and the length four bytes later: 36 goes with 40,
// and 44 with 48. An empty range still writes a cell, which keeps the later columns in place, and
// its offset is not used. The pointer arithmetic relies on isValidRecord having checked the range.
bool writeBytesCell(const RecordView& record, ExportRow& row, std::uint64_t offsetAt)
{
    const std::uint32_t length = aiWord(record, offsetAt + 4);
    if (length == 0)
        return row.writeBytes("", 0);
    return row.writeBase64(record.data + aiWord(record, offsetAt), length);
}
}  // namespace

bool AiToolDetectionRenderer::isValidRecord(const RecordView& record) const
{
    // The severity at 8 must not be zero, and neither may the text id at 16 in the next test.
    if (record.data == nullptr || !record.hasFixedPart(kAiRecordMinimum) || aiWord(record, 8) == 0)
        return false;
    if (!record.isRequiredString(aiWord(record, 12)) || aiWord(record, 16) == 0 ||
        !record.isRequiredString(aiWord(record, 20)) || !record.isOptionalString(aiWord(record, 24)) ||
        !record.isRequiredString(aiWord(record, 28)))
        return false;
    for (const std::uint64_t at : {52, 56, 60})
    {
        if (!record.isOptionalString(aiWord(record, at)))
            return false;
    }
    // Guards the raw prompt and response bytes, which writeBytesCell later reads straight from the
    // record's memory.
    return record.isByteRange(aiWord(record, 36), aiWord(record, 40)) &&
           record.isByteRange(aiWord(record, 44), aiWord(record, 48));
}

std::uint32_t AiToolDetectionRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                   const RenderOption*) const
{
    return loadLocalizedText(kAiTitleText, lcid, text);
}

std::uint32_t AiToolDetectionRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                     std::uint8_t* out, std::uint64_t capacity,
                                                     const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    DetailTable table(0, kAiCells);
    // Creates row 0 when the table is still empty; the setCell calls below then fill that same
    // row.
    table.setFirstRowSeverity(aiWord(record, 8));
    table.setCell(0, 0, aiText(record, 12));
    std::u16string detectionType;
    // The text id comes from the record itself, so it may name a text that does not exist. In that
    // case the whole rendering fails.
    if (loadLocalizedText(aiWord(record, 16), lcid, detectionType) != reply::kSuccess)
        return kAiFillFailed;
    table.setCell(0, 1, detectionType);
    table.setCell(0, 2, aiText(record, 20));
    table.setCell(0, 3, aiText(record, 24));
    table.setCell(0, 4, aiText(record, 28));
    table.setCell(0, 5, aiText(record, 52));
    table.setCell(0, 6, aiText(record, 56));
    table.setCell(0, 7, aiText(record, 60));
    return finishDetails(table, out, capacity, titleCellCount(kAiTitleText, kAiCells));
}

bool AiToolDetectionRenderer::acceptsForExport(const RecordView& record) const
{
    // A valid record with a zero word at 4 is shown in the details but not exported.
    return isValidRecord(record) && aiWord(record, 4) != 0;
}

std::vector<const char*> AiToolDetectionRenderer::getColumnNames() const
{
    // The order and number of these names must match the writes in writeRow, where nothing but
    // position ties a value to its column.
    return {"Time",
            "TimeNanosFraction",
            "Severity",
            "AiTool",
            "DetectionTypeIds",
            "DetectionTypeString",
            "Detection",
            "Object",
            "Prompt",
            "Response",
            "Application",
            "ApplicationId",
            "User",
            "UserSid",
            "UserPrincipalName"};
}

// The time fills two cells, whole seconds and the remainder in nanoseconds. fileTime counts 100-ns
// units, so a remainder of 1234567 after dividing by 10,000,000 is written as 123456700.
bool AiToolDetectionRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                       const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const std::u16string tool = aiText(record, 12);
    // The export uses one fixed language, so the column does not vary with the language the
    // details are shown in.
    const std::u16string detectionType = localizedTextOrEmpty(aiWord(record, 16), kAiExportLanguage);
    const std::u16string detection = aiText(record, 20);
    const std::u16string object = aiText(record, 24);
    const std::u16string application = aiText(record, 28);
    const std::u16string user = aiText(record, 52);
    const std::u16string userSid = aiText(record, 56);
    const std::u16string userUpn = aiText(record, 60);
    // Every cell must be written: a row with fewer cells than columns would break the table.
    return row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) &&
           row.writeInt64(static_cast<std::int64_t>(fileTime % 10000000 * 100)) && row.writeUInt32(aiWord(record, 8)) &&
           row.writeWideString(tool.c_str()) && row.writeUInt32(aiWord(record, 16)) &&
           row.writeWideString(detectionType.c_str()) && row.writeWideString(detection.c_str()) &&
           row.writeWideString(object.c_str()) && writeBytesCell(record, row, 36) && writeBytesCell(record, row, 44) &&
           row.writeWideString(application.c_str()) && row.writeUInt32(aiWord(record, 32)) &&
           row.writeWideString(user.c_str()) && row.writeWideString(userSid.c_str()) &&
           row.writeWideString(userUpn.c_str());
}
}  // namespace resmod
