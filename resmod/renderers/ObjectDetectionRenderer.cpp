#include "resmod/renderers/ObjectDetectionRenderer.h"

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/SubstitutionTable.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kDetectionTitleText = 0x29020006;
// The title's substitute on products that hide the user identifier cells.
constexpr std::uint32_t kDetectionHiddenTitle = 0x29020000;
constexpr std::uint64_t kDetectionFixedPart = 52;
constexpr std::uint64_t kWithEventId = 60;
constexpr std::uint64_t kDetectionWithIdentifiers = 68;
constexpr std::uint32_t kLowestExportedSeverity = 0x10000000;
constexpr std::size_t kDetectionCellsPerRow = 10;

constexpr CodeText kSourceTexts[] = {{1, 0x29020001}};
constexpr CodeText kReasonTexts[] = {{1, 0x29020002}};
constexpr CodeText kDetectionActionTexts[] = {{1, 0x29020003}, {2, 0x29020004}, {3, 0x29020005}};

struct DetectionFields
{
    std::uint32_t headerSize = 0;
    std::uint32_t severity = 0;
    std::uint32_t objectUri = 0;
    std::uint32_t source = 0;
    std::uint32_t reason = 0;
    std::uint32_t action = 0;
    std::uint32_t process = 0;
    std::uint32_t user = 0;
    std::uint32_t hashOffset = 0;
    std::uint32_t hashLength = 0;
    std::uint64_t firstSeen = 0;
    bool hasIdentifiers = false;
    std::uint32_t userSid = 0;
    std::uint32_t userUpn = 0;
};

// Only called on a record whose fixed part is present.
DetectionFields detectionFieldsOf(const RecordView& record)
{
    DetectionFields fields;
    fields.headerSize = record.read<std::uint32_t>(0).value_or(0);
    fields.severity = record.read<std::uint32_t>(8).value_or(0);
    fields.objectUri = record.read<std::uint32_t>(12).value_or(0);
    fields.source = record.read<std::uint32_t>(16).value_or(0);
    fields.reason = record.read<std::uint32_t>(20).value_or(0);
    fields.action = record.read<std::uint32_t>(24).value_or(0);
    fields.process = record.read<std::uint32_t>(28).value_or(0);
    fields.user = record.read<std::uint32_t>(32).value_or(0);
    fields.hashOffset = record.read<std::uint32_t>(36).value_or(0);
    fields.hashLength = record.read<std::uint32_t>(40).value_or(0);
    fields.firstSeen = record.read<std::uint64_t>(44).value_or(0);
    fields.hasIdentifiers = record.size >= kDetectionWithIdentifiers && fields.headerSize >= kDetectionWithIdentifiers;
    if (fields.hasIdentifiers)
    {
        fields.userSid = record.read<std::uint32_t>(60).value_or(0);
        fields.userUpn = record.read<std::uint32_t>(64).value_or(0);
    }
    return fields;
}

std::u16string codeTextOrEmpty(std::uint32_t textId, std::uint32_t lcid)
{
    return textId == kNoText ? std::u16string() : localizedTextOrEmpty(textId, lcid);
}
}  // namespace

bool ObjectDetectionRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kDetectionFixedPart))
        return false;
    const DetectionFields fields = detectionFieldsOf(record);
    if (!record.isOptionalNarrowString(fields.objectUri) || !record.isOptionalString(fields.process) ||
        !record.isOptionalString(fields.user) || !record.isByteRange(fields.hashOffset, fields.hashLength))
        return false;
    // Identifiers that do not end inside the record are refused rather than shown in part.
    return !fields.hasIdentifiers ||
           (record.isOptionalString(fields.userSid) && record.isOptionalString(fields.userUpn));
}

bool ObjectDetectionRenderer::acceptsForExport(const RecordView& record) const
{
    return isValidRecord(record) && detectionFieldsOf(record).severity >= kLowestExportedSeverity;
}

std::uint32_t ObjectDetectionRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                     std::uint8_t* out, std::uint64_t capacity,
                                                     const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const DetectionFields fields = detectionFieldsOf(record);
    DetailTable table(0, kDetectionCellsPerRow);
    table.setFirstRowSeverity(fields.severity);
    table.setCell(0, 0, objectLocationText(record.narrowString(fields.objectUri)));
    table.setCell(0, 1, codeTextOrEmpty(codeText(kSourceTexts, fields.source), lcid));
    table.setCell(0, 2, codeTextOrEmpty(codeText(kReasonTexts, fields.reason), lcid));
    table.setCell(0, 3, codeTextOrEmpty(codeText(kDetectionActionTexts, fields.action), lcid));
    table.setCell(0, 4, record.string(fields.process));
    table.setCell(0, 5, record.string(fields.user));
    table.setCell(0, 6, upperHexText(record.data + fields.hashOffset, fields.hashLength));
    table.setCell(0, 7, hostDateTimeText(fields.firstSeen));
    if (substituteTextId(kDetectionTitleText) != kDetectionHiddenTitle)
    {
        table.setCell(0, 8, record.string(fields.userSid));
        table.setCell(0, 9, record.string(fields.userUpn));
    }
    return finishDetails(table, out, capacity, kDetectionCellsPerRow);
}

std::uint32_t ObjectDetectionRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                   const RenderOption*) const
{
    return loadLocalizedText(kDetectionTitleText, lcid, text);
}

std::vector<const char*> ObjectDetectionRenderer::getColumnNames() const
{
    return {"Time",         "TimeNanosFraction", "Severity",  "Object URI", "Source",          "Reason",
            "Action Taken", "Process Name",      "User Name", "Hash",       "First Seen Time", "Detection Event ID",
            "UserSID",      "UserPrincipalName"};
}

bool ObjectDetectionRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                       const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const DetectionFields fields = detectionFieldsOf(record);
    const std::string uri = record.narrowString(fields.objectUri);
    const std::u16string process = record.string(fields.process);
    const std::u16string user = record.string(fields.user);
    const std::u16string hash = upperHexText(record.data + fields.hashOffset, fields.hashLength);
    const std::u16string userSid = record.string(fields.userSid);
    const std::u16string userUpn = record.string(fields.userUpn);
    if (!row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) ||
        !row.writeUInt32(static_cast<std::uint32_t>(fileTime % 10000000 * 100)) || !row.writeUInt32(fields.severity) ||
        !row.writeBytes(uri.data(), uri.size()) || !row.writeUInt32(codeText(kSourceTexts, fields.source)) ||
        !row.writeUInt32(codeText(kReasonTexts, fields.reason)) ||
        !row.writeUInt32(codeText(kDetectionActionTexts, fields.action)) || !row.writeWideString(process.c_str()) ||
        !row.writeWideString(user.c_str()) || !row.writeWideString(hash.c_str()) || !row.writeUInt64(fields.firstSeen))
        return false;
    const std::uint32_t eventIdOffset = record.read<std::uint32_t>(52).value_or(0);
    const std::uint32_t eventIdLength = record.read<std::uint32_t>(56).value_or(0);
    const bool hasEventId = record.size >= kWithEventId && fields.headerSize >= kWithEventId && eventIdLength != 0 &&
                            record.contains(eventIdOffset, eventIdLength);
    const std::uint8_t noEventId = 0;
    const bool eventIdWritten =
        hasEventId ? row.writeBase64(record.data + eventIdOffset, eventIdLength) : row.writeBase64(&noEventId, 1);
    return eventIdWritten && row.writeWideString(userSid.c_str()) && row.writeWideString(userUpn.c_str());
}
}  // namespace resmod
