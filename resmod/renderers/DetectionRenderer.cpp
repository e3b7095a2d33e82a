#include "resmod/renderers/DetectionRenderer.h"

#include <cstring>

#include "resmod/renderers/DetectionProperties.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/CodeTextTables.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kDetectionElement = 0x00022774;
constexpr std::uint32_t kDetectionFormNotServed = 18001;
constexpr std::uint32_t kDetectionNoTable = 7000;
constexpr std::uint32_t kIncludeBlockedOption = 12;

constexpr CodeText kThreatTypeTexts[] = {{1, 0x16000018}, {2, 0x1600001B}, {3, 0x16000019},
                                         {4, 0x1600001A}, {5, 0x1600001C}, {6, 0x16000044},
                                         {7, 0x16000045}, {8, 0x16000046}, {9, 0x16000047}};
constexpr CodeText kThreatFlagTexts[] = {{1, 0x16000017}, {2, 0x16000000}, {4, 0x1600009E},
                                         {5, 0x1600009F}, {6, 0x160000A0}, {7, 0x16000007}};
constexpr CodeText kDetectionScannerTexts[] = {
    {0x01014200, 0x16000052}, {0x01020100, 0x160000B4}, {0x01020101, 0x160000B4}, {0x01020102, 0x160000B4},
    {0x01020103, 0x160000B4}, {0x01020104, 0x160000B4}, {0x02010101, 0x16000052}, {0x02010104, 0x16000052},
    {0x02010105, 0x1600004E}, {0x02010106, 0x1600004D}, {0x02020102, 0x16000056}, {0x02020103, 0x16000056},
    {0x02020105, 0x16000056}, {0x02020107, 0x16000056}, {0x02020108, 0x16000062}};
constexpr CodeText kElementActionTexts[] = {{2, 0x33000002},   {4, 0x33000004}, {16, 0x33000008}, {32, 0x33000001},
                                            {256, 0x16000020}, {1, 0x33000007}, {0, 0x33000007}};
constexpr CodeText kBlockedErrorTexts[] = {
    {7501, 0x16000005},  {9001, 0x1600000E},  {9010, 0x33000006},  {10003, 0x16000035}, {10004, 0x16000036},
    {10005, 0x1600003A}, {10006, 0x1600003C}, {10007, 0x16000034}, {10008, 0x16000037}, {10009, 0x16000043},
    {10011, 0x16000039}, {10012, 0x1600003B}, {10013, 0x16000038}, {10014, 0x1600003D}, {10015, 0x1600003E},
    {10016, 0x1600003F}, {10017, 0x16000040}, {10018, 0x16000041}, {10019, 0x16000042}, {10021, 0x1600000C},
    {11500, 0x33000006}, {11501, 0x16000011}, {11502, 0x16000012}};
constexpr CodeText kErrorDetailTexts[] = {
    {12005, 0x33000005}, {12007, 0x16000003}, {12008, 0x16000002}, {12011, 0x16000004}, {12012, 0x1600000B}};
constexpr CodeText kErrorCodeTexts[] = {{2, 0x16000008}, {4, 0x16000009}, {16, 0x16000009}, {32, 0x16000009}};
constexpr CodeText kCircumstanceTexts[] = {{1, 0x16000091}, {2, 0x16000093}, {3, 0x16000095},
                                           {4, 0x16000097}, {5, 0x16000099}, {6, 0x1600009A}};

template <std::size_t N>
std::uint32_t codeTextOr(const CodeText (&table)[N], std::uint32_t code, std::uint32_t fallback)
{
    const std::uint32_t textId = codeText(table, code);
    return textId == kNoText ? fallback : textId;
}

std::uint32_t objectTypeText(std::uint32_t code)
{
    return code <= 7 ? 0x16000026 + code : 0x1600002E;
}

// The first detection element of a body, the record's context; none when there is none.
std::optional<PropertyList> contextElement(const RecordView& record)
{
    const PropertyList body{record.data, record.size};
    const auto value = body.find(kDetectionElement);
    if (!value)
        return std::nullopt;
    return nestedList(*value);
}

// A property of the current element, or of the context when the element lacks it.
PropertyList holderOf(const PropertyList& element, const PropertyList& context, std::uint32_t id)
{
    return element.find(id) ? element : context;
}

std::u16string hexOfProperty(const PropertyList& list, std::uint32_t id)
{
    const auto value = list.find(id);
    return value ? upperHexText(value->data(), value->size()) : std::u16string();
}

bool isEligible(std::optional<std::uint32_t> kind, const RenderOption* options)
{
    return kind == 3u || kind == 5u || kind == 6u ||
           (kind == 4u && findRenderOption(options, kIncludeBlockedOption).has_value());
}

std::pair<std::uint32_t, std::uint32_t> actionCells(const PropertyList& element, std::optional<std::uint32_t> kind)
{
    if (kind == 4u)
        return {0x132601F3, codeTextOr(kBlockedErrorTexts, propertyU32(element, 0x0045138A).value_or(0), 0x1600000F)};
    const std::uint32_t code = propertyU32(element, 0x00450BC1).value_or(0) & 0xFFF;
    std::uint32_t taken = kNoText;
    bool final = false;
    if (kind == 6u)
    {
        if (const auto flags = propertyU32(element, 0x00450BC2))
        {
            if ((*flags & 0x8) != 0)
                taken = (code & 0x34) != 0 ? 0x1600002F : kNoText;
            else if ((*flags & 0x2) != 0)
                taken = code == 2 ? 0x33000003 : kNoText;
            else if ((*flags & 0x10) != 0)
            {
                taken = 0x16000023;
                final = true;
            }
            else
                taken = codeText(kElementActionTexts, code);
        }
        else
            taken = codeText(kElementActionTexts, code);
        final = final || (taken != kNoText && taken != 0x33000007);
    }
    else if (kind == 3u)
        taken = 0x33000007;
    if (!final)
    {
        if (const auto severity = propertyU32(element, 0x00052775); severity && (*severity & 0x400) != 0)
            taken = 0x160000AD;
    }
    std::uint32_t error = kNoText;
    if (kind == 5u)
    {
        error = codeText(kErrorDetailTexts, propertyU32(element, 0x0045138A).value_or(0));
        if (error == kNoText)
            error = codeTextOr(kErrorCodeTexts, code, 0x1600000A);
    }
    return {taken, error};
}

std::uint32_t circumstances(const PropertyList& element, const PropertyList& context)
{
    constexpr std::uint32_t kScannerId = 0x00450BC3;
    const PropertyList holder = holderOf(element, context, kScannerId);
    if (!holder.find(kScannerId))
        return kNoText;
    switch ((propertyU32(holder, kScannerId).value_or(0) >> 16) & 0xFF)
    {
    case 1:
        return codeText(kCircumstanceTexts,
                        propertyU32(holderOf(element, context, 0x004532C8), 0x004532C8).value_or(0));
    case 2:
        return 0x160000AE;
    case 3:
        return 0x160000AF;
    default:
        return kNoText;
    }
}

bool writeDetectionRow(const PropertyList& element, const PropertyList& context, std::optional<std::uint32_t> kind,
                       ExportRow& row, std::uint64_t fileTime, const RenderOption* options)
{
    const auto wideCell = [&row](const std::u16string& text) { return row.writeWideString(text.c_str()); };
    const auto contextText = [&](std::uint32_t id) { return wideCell(propertyWideTextOrEmpty(context, id)); };
    const auto elementText = [&](std::uint32_t id) { return wideCell(propertyWideTextOrEmpty(element, id)); };

    std::u16string threatName = propertyWideTextOrEmpty(element, 0x000E2780);
    if ((threatName == u"Blocked" && propertyU32(element, 0x0005277E) == 10u) || threatName == u"Dyvault/Blocked")
        threatName = u"Korvan Sandvault";
    const std::uint32_t scanner = propertyU32(context, 0x00450BC3).value_or(0);
    const std::uint32_t scannerText = codeTextOr(kDetectionScannerTexts, scanner, scannerTextIdOf(scanner));
    const auto [actionTaken, actionError] = actionCells(element, kind);
    if (!row.writeInt64(static_cast<std::int64_t>(RecordRenderer::unixSeconds(fileTime))) ||
        !row.writeInt64(static_cast<std::int64_t>(fileTime % 10000000 * 100)) ||
        !row.writeUInt32(codeText(kThreatTypeTexts, propertyU32(element, 0x0005277E).value_or(0))) ||
        !wideCell(threatName) ||
        !row.writeUInt32(codeText(kThreatFlagTexts, propertyU32(element, 0x0005277F).value_or(0))) ||
        !row.writeUInt32(propertyU32(element, 0x00052775).value_or(0)) || !row.writeUInt32(0) ||
        !row.writeUInt32(scannerText) || !wideCell(optionFileName(options).value_or(u"")) || !contextText(0x000E2782) ||
        !row.writeUInt32(objectTypeText(propertyU32(element, 0x00450BBA).value_or(kNoText))) ||
        !wideCell(buildObjectUri(element, context)) || !row.writeUInt32(actionTaken) || !row.writeUInt32(actionError) ||
        !row.writeUInt32(kind == 6u ? 1 : 0) || !row.writeUInt32(propertyU32(element, 0x00450BC2).value_or(0) & 1) ||
        !contextText(0x004E03EE) || !contextText(0x004E0BC4) ||
        !row.writeUInt64(propertyU64(context, 0x00452790).value_or(0)) ||
        !row.writeUInt64(propertyU64(context, 0x00462791).value_or(0)) ||
        !row.writeUInt32(propertyU32(context, 0x004513B0).value_or(kNoText)) ||
        !row.writeUInt64(propertyU64(context, 0x004613B1).value_or(0)) || !contextText(0x004E13A7) ||
        !contextText(0x004E13A9) || !row.writeUInt32(circumstances(element, context)) ||
        !row.writeUInt64(propertyU64(element, 0x0046139F).value_or(0)) ||
        !wideCell(hexOfProperty(element, 0x0042139E)) || !wideCell(hexOfProperty(element, 0x004213AD)) ||
        !wideCell(hexOfProperty(element, 0x004213AE)))
        return false;
    const auto eventId = holderOf(element, context, 0x004213A0).find(0x004213A0);
    const std::uint8_t noEventId = 0;
    if (!(eventId ? row.writeBase64(eventId->data(), eventId->size()) : row.writeBase64(&noEventId, 1)))
        return false;
    const MailFields mail = mailFieldsOf(element, context);
    if (!elementText(0x000E2784) || !elementText(0x004E03F5) || !contextText(0x004E03F6) || !wideCell(mail.sender) ||
        !wideCell(mail.recipients) || !wideCell(mail.subject) || !wideCell(mail.attachment))
        return false;
    for (std::uint32_t id = 0x004E2788; id <= 0x004E278F; ++id)
    {
        if (!contextText(id))
            return false;
    }
    return row.writeUInt32(propertyU32(element, 0x004513B2).value_or(0)) &&
           wideCell(hexOfProperty(context, 0x004213B3)) && contextText(0x004E13B4);
}
}  // namespace

bool DetectionRenderer::isValidRecord(const RecordView& record) const
{
    return record.data != nullptr && record.size != 0;
}

std::uint32_t DetectionRenderer::renderDetails(const RecordView&, std::uint32_t, std::uint32_t, std::uint8_t* out,
                                               std::uint64_t, const RenderOption*) const
{
    if (m_recordType == 14)
        std::memset(out, 0, 16);
    return kDetectionNoTable;
}

std::uint32_t DetectionRenderer::getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                                             const RenderOption*) const
{
    if (m_recordType == 14)
    {
        if (form == 3 || form == 6)
            return loadLocalizedText(0x1600004B, lcid, text);
        if (form == 1 || form == 5)
            return loadLocalizedText(0x1A100000, lcid, text);
        return kDetectionFormNotServed;
    }
    text.clear();
    const std::uint32_t title = m_recordType == 1 ? 0x16000048 : 0x1600004A;
    return loadLocalizedText(form == 3 ? title + 1 : title, lcid, text);
}

bool DetectionRenderer::acceptsForExport(const RecordView& record) const
{
    if (!isValidRecord(record))
        return false;
    const auto context = contextElement(record);
    if (!context || context->size == 0)
        return false;
    const auto filter = propertyU32(*context, 0x00450001);
    return filter != 3u && filter != 4u;
}

std::vector<const char*> DetectionRenderer::getColumnNames() const
{
    return {"Time",
            "TimeNanosFraction",
            "Threat Type",
            "Threat Name",
            "Threat Flags",
            "Severity",
            "Scanner Sensitivity",
            "Scanner ID",
            "On-demand Scan ID",
            "Engine Version",
            "Object Type",
            "Object URI",
            "Action Taken",
            "Action Error",
            "Threat Handled",
            "Need Restart",
            "User Name",
            "Process Name",
            "Process ID",
            "Process Start Key",
            "Process Integrity Level",
            "Process Create Filetime",
            "Process Command Line",
            "Parent Process Command Line",
            "Circumstances",
            "First Seen Time",
            "Hash",
            "Hash SHA1",
            "Hash SHA256",
            "Detection Event ID",
            "Raw Threat Name",
            "UserSID",
            "UserPrincipalName",
            "MailFrom",
            "MailTo",
            "MailSubject",
            "MailAttachment",
            "FileCompanyName",
            "FileDescription",
            "FileVersion",
            "FileInternalName",
            "FileLegalCopyright",
            "FileOriginalFilename",
            "FileProductName",
            "FileProductVersion",
            "FileCertStatus",
            "FileCertThumb",
            "FileCertSubject"};
}

bool DetectionRenderer::writeRows(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t fileTime,
                                  const RenderOption* options) const
{
    if (!isValidRecord(record))
        return false;
    const auto context = contextElement(record);
    if (!context || context->size == 0)
        return false;
    // Every detection element of the body, in order, up to the first item that does not fit.
    std::uint64_t at = 0;
    while (record.size - at >= 8)
    {
        const std::uint32_t id = record.read<std::uint32_t>(at).value_or(0);
        const std::uint32_t size = record.read<std::uint32_t>(at + 4).value_or(0);
        if (size > record.size - at - 8)
            break;
        if (id == kDetectionElement)
        {
            const PropertyList element{record.data + at + 8, size};
            const auto kind = propertyU32(element, 0x00451389);
            if (isEligible(kind, options))
            {
                ExportRow row;
                if (!writeDetectionRow(element, *context, kind, row, fileTime, options))
                    return false;
                rows.push_back(std::move(row));
            }
        }
        at += 8ull + size;
    }
    return true;
}
}  // namespace resmod
