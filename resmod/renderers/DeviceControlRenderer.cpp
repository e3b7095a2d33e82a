#include "resmod/renderers/DeviceControlRenderer.h"

#include <array>
#include <cstring>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/SubstitutionTable.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kDeviceTitleText = 0x0A020020;
// The title's substitute on products that hide the user principal name cell.
constexpr std::uint32_t kHiddenPrincipalTitle = 0x0A020000;
constexpr std::uint64_t kDeviceFixedPart = 52;
constexpr std::uint32_t kDeviceWithUserUpn = 52;
constexpr std::uint32_t kLowestExportLevel = 2;
constexpr std::uint32_t kUnknownClassText = 0x0A02001D;
constexpr std::uint32_t kAlternativeClassOption = 3;
constexpr std::uint32_t kClassCodeOption = 6;
constexpr std::uint32_t kActionCodeOption = 7;
constexpr std::size_t kDeviceCellsPerRow = 9;
constexpr std::size_t kDeviceTexts = 5;
constexpr std::uint32_t kDeviceTableFailed = 18004;

constexpr CodeText kStandardClasses[] = {
    {0x100, 0x0A020004}, {0x101, 0x0A020017}, {0x102, 0x0A020006}, {0x103, 0x0A020007}, {0x104, 0x0A020008},
    {0x200, 0x0A020009}, {0x201, 0x0A02000A}, {0x202, 0x0A02000B}, {0x203, 0x0A02000C}, {0x204, 0x0A02000D},
    {0x205, 0x0A020014}, {0x206, 0x0A020015}, {0x207, 0x0A020016},
};
constexpr CodeText kAlternativeClasses[] = {{1, 0x0A020017}, {2, 0x0A020007}, {3, 0x0A02000A}, {4, 0x0A020009},
                                            {5, 0x0A020015}, {6, 0x0A02001B}, {7, 0x0A020016}};
constexpr CodeText kActions[] = {{0, 0x0A020001}, {1, 0x0A020003}, {2, 0x0A020002}, {3, 0x0A020018},
                                 {4, 0x0A020019}, {5, 0x0A02001A}, {6, 0x0A02001E}, {7, 0x0A02001F}};
constexpr std::array<std::uint32_t, kDeviceTexts> kDeviceLabels{0x0A02000E, 0x0A02000F, 0x0A020010, 0x0A020011,
                                                                0x0A020012};

struct DeviceFields
{
    std::uint32_t headerSize = 0;
    std::uint32_t exportLevel = 0;
    std::uint32_t severity = 0;
    std::uint32_t deviceClass = 0;
    std::uint32_t user = 0;
    std::uint32_t action = 0;
    std::uint32_t blockOffset = 0;
    std::uint32_t blockLength = 0;
    std::uint32_t userSid = 0;
    std::uint32_t group = 0;
    std::uint32_t further = 0;
    std::uint32_t eventDetails = 0;
    std::uint32_t userUpn = 0;
};

// Only called on a record whose fixed part is present.
DeviceFields deviceFieldsOf(const RecordView& record)
{
    DeviceFields fields;
    std::uint32_t* const words[] = {&fields.headerSize, &fields.exportLevel, &fields.severity,    &fields.deviceClass,
                                    &fields.user,       &fields.action,      &fields.blockOffset, &fields.blockLength,
                                    &fields.userSid,    &fields.group,       &fields.further,     &fields.eventDetails};
    for (std::size_t i = 0; i < std::size(words); ++i)
        *words[i] = record.read<std::uint32_t>(4 * i).value_or(0);
    if (fields.headerSize >= kDeviceWithUserUpn)
        fields.userUpn = record.read<std::uint32_t>(48).value_or(0);
    return fields;
}

// The texts the device details block holds, in order, at most five. The block's length counts bytes, as the
// layout check does; a text ends at its NUL or at the block's end, whichever comes first.
std::vector<std::u16string> deviceTextsOf(const RecordView& record, const DeviceFields& fields)
{
    std::vector<std::u16string> texts;
    if (fields.blockOffset == 0)
        return texts;
    std::uint64_t at = fields.blockOffset;
    const std::uint64_t end = at + fields.blockLength;
    while (texts.size() < kDeviceTexts && at + 2 <= end)
    {
        std::u16string text;
        while (at + 2 <= end)
        {
            const auto unit = static_cast<char16_t>(record.data[at] | (record.data[at + 1] << 8));
            at += 2;
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

void storeCodeOption(const RenderOption* options, std::uint32_t id, std::uint32_t value)
{
    const auto address = findRenderOption(options, id);
    if (address && *address != 0)
    {
        // The caller passes the address of its own u32 as the option's value.
        auto* target = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(*address));
        std::memcpy(target, &value, sizeof(value));
    }
}
}  // namespace

bool DeviceControlRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kDeviceFixedPart))
        return false;
    const DeviceFields fields = deviceFieldsOf(record);
    return record.isByteRange(fields.blockOffset, fields.blockLength) && record.isOptionalString(fields.user) &&
           record.isOptionalString(fields.userSid) && record.isOptionalString(fields.group) &&
           record.isOptionalString(fields.further) && record.isOptionalString(fields.eventDetails) &&
           record.isOptionalString(fields.userUpn);
}

bool DeviceControlRenderer::acceptsForExport(const RecordView& record) const
{
    return isValidRecord(record) && deviceFieldsOf(record).exportLevel >= kLowestExportLevel;
}

std::uint32_t DeviceControlRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                   std::uint8_t* out, std::uint64_t capacity,
                                                   const RenderOption* options) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const DeviceFields fields = deviceFieldsOf(record);
    const bool alternative = findRenderOption(options, kAlternativeClassOption).value_or(0) != 0;
    const std::uint32_t classText = alternative ? codeText(kAlternativeClasses, fields.deviceClass) : [&] {
        const std::uint32_t standard = codeText(kStandardClasses, fields.deviceClass);
        return standard == kNoText ? kUnknownClassText : standard;
    }();
    std::u16string deviceClass;
    if (classText == kNoText || loadLocalizedText(classText, lcid, deviceClass) != reply::kSuccess)
        return kDeviceTableFailed;
    const std::uint32_t actionText = codeText(kActions, fields.action);
    std::u16string action;
    if (actionText == kNoText || loadLocalizedText(actionText, lcid, action) != reply::kSuccess)
        return kDeviceTableFailed;
    std::u16string details;
    const std::vector<std::u16string> texts = deviceTextsOf(record, fields);
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        if (texts[i].empty())
            continue;
        std::u16string label;
        if (loadLocalizedText(kDeviceLabels[i], lcid, label) != reply::kSuccess)
            return kDeviceTableFailed;
        if (!details.empty())
            details += u", ";
        details += label + u": " + texts[i];
    }

    DetailTable table(0, kDeviceCellsPerRow);
    table.setCell(0, 0, deviceClass);
    table.setCell(0, 1, record.string(fields.user));
    table.setCell(0, 2, record.string(fields.userSid));
    if (substituteTextId(kDeviceTitleText) != kHiddenPrincipalTitle)
        table.setCell(0, 8, record.string(fields.userUpn));
    table.setCell(0, 3, record.string(fields.group));
    table.setCell(0, 4, record.string(fields.further));
    table.setCell(0, 5, action);
    table.setFirstRowSeverity(fields.severity);
    table.setCell(0, 7, record.string(fields.eventDetails));
    table.setCell(0, 6, details);
    const std::uint32_t answer =
        finishDetails(table, out, capacity, titleCellCount(kDeviceTitleText, kDeviceCellsPerRow));
    if (answer == reply::kSuccess)
    {
        storeCodeOption(options, kClassCodeOption, fields.deviceClass);
        storeCodeOption(options, kActionCodeOption, fields.action);
    }
    return answer;
}

std::uint32_t DeviceControlRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                 const RenderOption*) const
{
    return loadLocalizedText(kDeviceTitleText, lcid, text);
}

std::vector<const char*> DeviceControlRenderer::getColumnNames() const
{
    return {"Time",      "TimeNanosFraction", "Severity",     "User",  "UserSID", "UserPrincipalName",
            "Group",     "ClassId",           "Manufacturer", "Model", "Version", "Serial",
            "MediaSize", "EventDetails",      "ActionId"};
}

bool DeviceControlRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                     const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const DeviceFields fields = deviceFieldsOf(record);
    const std::uint32_t standard = codeText(kStandardClasses, fields.deviceClass);
    std::vector<std::u16string> texts = deviceTextsOf(record, fields);
    texts.resize(kDeviceTexts);
    const std::u16string user = record.string(fields.user);
    const std::u16string userSid = record.string(fields.userSid);
    const std::u16string userUpn = record.string(fields.userUpn);
    const std::u16string group = record.string(fields.group);
    const std::u16string eventDetails = record.string(fields.eventDetails);
    if (!row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) ||
        !row.writeUInt32(static_cast<std::uint32_t>(fileTime % 10000000 * 100)) || !row.writeUInt32(fields.severity) ||
        !row.writeWideString(user.c_str()) || !row.writeWideString(userSid.c_str()) ||
        !row.writeWideString(userUpn.c_str()) || !row.writeWideString(group.c_str()) ||
        !row.writeUInt32(standard == kNoText ? kUnknownClassText : standard))
        return false;
    for (const std::u16string& text : texts)
    {
        if (!row.writeWideString(text.c_str()))
            return false;
    }
    return row.writeWideString(eventDetails.c_str()) && row.writeUInt32(codeText(kActions, fields.action));
}
}  // namespace resmod
