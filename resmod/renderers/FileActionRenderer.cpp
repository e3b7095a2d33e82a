/*
 * Shows a file action record as a detail table and as an export row. Both paths check the record
 * with isValidRecord, unpack its words with fileActionFieldsOf and get the message from
 * informationText. A record flagged as an allowed library carries one extra JSON cell in the
 * detail table, placed after the cells that the title accounts for; the export row has no such
 * cell.
 */
#include "resmod/renderers/FileActionRenderer.h"

#include "resmod/renderers/JsonTextWriter.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/ParameterString.h"
#include "resmod/texts/SubstitutionTable.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kFileActionTitleText = 0x1B00004D;
// The title's substitute on products that hide the user identifier cells.
constexpr std::uint32_t kFileActionHiddenTitle = 0x1B000041;
constexpr std::uint64_t kFileActionFixedPart = 48;
// Header sizes from which the user's security identifier and principal name are present.
constexpr std::uint32_t kWithUserSid = 44;
constexpr std::uint32_t kFileActionWithUserUpn = 48;
constexpr std::uint32_t kAllowedLibrary = 1;
constexpr std::uint32_t kExtensionInformation = 3;
constexpr std::uint32_t kFileActionTableFailed = 18004;

constexpr CodeText kFileActionTexts[] = {{1, 0x33000000}, {2, 0x33000001}, {3, 0x33000012}};
constexpr CodeText kInformationMessages[] = {{1, 0x1B000042}, {2, 0x1B000043}, {3, 0x1B000044}, {4, 0x1B000045}};

// The members file, hash, extensionId, user, userSid and userUpn are string offsets; the others
// are plain values. Of flags only the lowest bit is used here.
struct FileActionFields
{
    std::uint32_t headerSize = 0;
    std::uint32_t exported = 0;
    std::uint32_t severity = 0;
    std::uint32_t action = 0;
    std::uint32_t file = 0;
    std::uint32_t hash = 0;
    std::uint32_t information = 0;
    std::uint32_t extensionId = 0;
    std::uint32_t user = 0;
    std::uint32_t flags = 0;
    std::uint32_t userSid = 0;
    std::uint32_t userUpn = 0;
};

// Only called on a record whose fixed part is present.
FileActionFields fileActionFieldsOf(const RecordView& record)
{
    FileActionFields fields;
    fields.headerSize = record.read<std::uint32_t>(0).value_or(0);
    fields.exported = record.read<std::uint32_t>(4).value_or(0);
    fields.severity = record.read<std::uint32_t>(8).value_or(0);
    fields.action = record.read<std::uint32_t>(12).value_or(0);
    fields.file = record.read<std::uint32_t>(16).value_or(0);
    fields.hash = record.read<std::uint32_t>(20).value_or(0);
    fields.information = record.read<std::uint32_t>(24).value_or(0);
    fields.extensionId = record.read<std::uint32_t>(28).value_or(0);
    fields.user = record.read<std::uint32_t>(32).value_or(0);
    fields.flags = record.read<std::uint32_t>(36).value_or(0);
    // The two identifiers arrive one by one as the header grows: a header of 44 ends after the
    // word at 40, so it gives userSid and leaves userUpn at 0.
    if (fields.headerSize >= kWithUserSid)
        fields.userSid = record.read<std::uint32_t>(40).value_or(0);
    if (fields.headerSize >= kFileActionWithUserUpn)
        fields.userUpn = record.read<std::uint32_t>(44).value_or(0);
    return fields;
}
}  // namespace

bool FileActionRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kFileActionFixedPart))
        return false;
    // Only the file's text is required. The action and information codes are not checked, so a
    // valid record can still fail in renderDetails.
    const FileActionFields fields = fileActionFieldsOf(record);
    // Identifiers that do not end inside the record are refused rather than shown in part.
    return record.isRequiredString(fields.file) && record.isOptionalString(fields.hash) &&
           record.isOptionalString(fields.extensionId) && record.isOptionalString(fields.user) &&
           record.isOptionalString(fields.userSid) && record.isOptionalString(fields.userUpn);
}

bool FileActionRenderer::acceptsForExport(const RecordView& record) const
{
    // The exported word is not looked at again in writeRowUnixTime, so it has to be tested here.
    // Validity comes first because reading the fields needs the fixed part.
    return isValidRecord(record) && fileActionFieldsOf(record).exported != 0;
}

std::optional<std::u16string> FileActionRenderer::informationText(const RecordView& record, std::uint32_t lcid) const
{
    const FileActionFields fields = fileActionFieldsOf(record);
    const std::uint32_t message = codeText(kInformationMessages, fields.information);
    // No value means a code outside 1 to 4, which lets callers tell it from a message that came
    // out empty.
    if (message == kNoText)
        return std::nullopt;
    std::optional<std::u16string> arguments;
    // Code 3 is the one message that takes an argument; for the others the arguments stay without
    // a value rather than becoming an empty list.
    if (fields.information == kExtensionInformation)
    {
        ParameterList list;
        list.addTextEntry(u"ExtensionId", record.string(fields.extensionId));
        arguments = list.joinedText();
    }
    return messageTextOrEmpty(message, arguments, lcid);
}

std::uint32_t FileActionRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const FileActionFields fields = fileActionFieldsOf(record);
    const bool allowedLibrary = (fields.flags & kAllowedLibrary) != 0;
    const std::uint32_t actionText = codeText(kFileActionTexts, fields.action);
    std::u16string action;
    // An action outside 1 to 3 fails the table, and so does a text that cannot be loaded.
    if (actionText == kNoText || loadLocalizedText(actionText, lcid, action) != reply::kSuccess)
        return kFileActionTableFailed;
    const std::optional<std::u16string> information = informationText(record, lcid);
    if (!information)
        return kFileActionTableFailed;
    // The JSON cell follows the announced cells: the serialised header counts one cell fewer than each row holds.
    DetailTable table(allowedLibrary ? DetailTable::kOneCellFewerFlag : 0);
    table.setCell(0, 0, action);
    table.setCell(0, 1, record.string(fields.file));
    table.setCell(0, 2, record.string(fields.hash));
    table.setCell(0, 3, *information);
    table.setCell(0, 4, record.string(fields.user));
    // The count follows the title in use, and the JSON cell's column moves with it: a count of 5
    // puts the JSON text in column 5 and makes 6 cells in all.
    const std::uint64_t cellCount = titleCellCount(kFileActionTitleText, DetailTable::kCells);
    if (allowedLibrary)
    {
        JsonTextWriter json;
        json.writeMember("DllAllowList", true);
        // With information code 3 the item is the extension, otherwise the file.
        json.writeMember("item",
                         record.string(fields.information == kExtensionInformation ? fields.extensionId : fields.file));
        const std::optional<std::u16string> object = json.finish();
        // The column is computed rather than fixed, so the answer of setCell is checked; JSON that
        // cannot be finished fails the table as well.
        if (!object || !table.setCell(0, cellCount, *object))
            return kFileActionTableFailed;
    }
    // Under the hidden title these cells must stay unset: with a count of 5, cell 5 already holds
    // the JSON text and would be overwritten.
    if (substituteTextId(kFileActionTitleText) != kFileActionHiddenTitle)
    {
        table.setCell(0, 5, record.string(fields.userSid));
        table.setCell(0, 6, record.string(fields.userUpn));
    }
    // Adds the JSON cell that cellCount leaves out.
    return finishDetails(table, out, capacity, cellCount + (allowedLibrary ? 1 : 0));
}

std::uint32_t FileActionRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                              const RenderOption*) const
{
    return loadLocalizedText(kFileActionTitleText, lcid, text);
}

std::vector<const char*> FileActionRenderer::getColumnNames() const
{
    // The order has to match the nine writes in writeRowUnixTime.
    return {"Time", "Severity", "Action", "File", "Hash", "Information", "User", "UserSID", "UserPrincipalName"};
}

bool FileActionRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                          const RenderOption* options) const
{
    if (!isValidRecord(record))
        return false;
    const FileActionFields fields = fileActionFieldsOf(record);
    // The message's language comes from the options and falls back to 0 when they name none.
    const auto lcid = static_cast<std::uint32_t>(findRenderOption(options, kLanguageOption).value_or(0));
    const std::optional<std::u16string> information = informationText(record, lcid);
    const std::u16string file = record.string(fields.file);
    const std::u16string hash = record.string(fields.hash);
    const std::u16string user = record.string(fields.user);
    const std::u16string userSid = record.string(fields.userSid);
    const std::u16string userUpn = record.string(fields.userUpn);
    // The information text is tested in the middle of the chain, just before it is dereferenced.
    // An unknown information code therefore returns false with five cells already written, from
    // time to hash. The action goes out as its text identifier: action 1 gives 0x33000000, written
    // as 855638016.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeUInt32(fields.severity) &&
           row.writeUInt32(codeText(kFileActionTexts, fields.action)) && row.writeWideString(file.c_str()) &&
           row.writeWideString(hash.c_str()) && information && row.writeWideString(information->c_str()) &&
           row.writeWideString(user.c_str()) && row.writeWideString(userSid.c_str()) &&
           row.writeWideString(userUpn.c_str());
}
}  // namespace resmod
