/*
 * Renders and exports records about submitted files, whose fields sit at fixed byte positions and
 * are read mostly through submittedWord. isValidRecord is the gate: it checks the fixed part and
 * the places the record's offsets point at, and the rendering and export methods rely on it before
 * they follow those offsets. renderDetails builds one row of nine cells with localised texts.
 * writeRowUnixTime writes thirteen cells in the order of getColumnNames, with text ids instead of
 * texts for category, reason and destination.
 */
#include "resmod/renderers/SubmittedFileRenderer.h"

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
// Ends behind the last offset word, which starts at 57. The words at 53 and 57 are unaligned
// because a one-byte flag at 52 precedes them.
constexpr std::uint64_t kSubmittedFixedPart = 61;
constexpr std::uint32_t kSubmittedTitle = 0x2A02000F;
constexpr std::size_t kSubmittedCells = 9;

constexpr CodeText kSubmittedCategoryTexts[] = {{2, 0x2A020002}, {3, 0x2A020003}, {4, 0x2A020004}, {5, 0x2A020005},
                                                {6, 0x2A020006}, {7, 0x2A02000B}, {8, 0x2A02000C}};
constexpr CodeText kSubmittedReasonTexts[] = {{1, 0x2A020007}, {2, 0x2A020008}};
constexpr CodeText kSubmittedDestinationTexts[] = {{1, 0x2A020009}, {2, 0x2A02000A}, {3, 0x2A02000D}};

std::uint32_t submittedWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

// The offset is added to the pointer without a check here, so isValidRecord must have accepted the
// record first; it tests this same range.
std::u16string hashText(const RecordView& record)
{
    return upperHexText(record.data + submittedWord(record, 12), submittedWord(record, 16));
}

// Puts digits in front from the lowest up, so 305 grows as "5", "05", "305". The body runs once
// before the test, which makes 0 give "0" and not an empty text.
std::u16string decimalText(std::uint64_t value)
{
    std::u16string digits;
    do
    {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

// The identity texts exist only in records whose header reaches them.
std::u16string identityText(const RecordView& record, std::uint64_t at)
{
    return submittedWord(record, 0) >= at + 4 ? record.string(submittedWord(record, at)) : std::u16string();
}
}  // namespace

bool SubmittedFileRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kSubmittedFixedPart))
        return false;
    const std::uint32_t hashOffset = submittedWord(record, 12);
    // The hash is required, so an offset of 0 is refused here, while the texts below are checked
    // as optional.
    if (hashOffset == 0 || !record.contains(hashOffset, submittedWord(record, 16)))
        return false;
    if (!record.isOptionalString(submittedWord(record, 32)) ||
        !record.isOptionalNarrowString(submittedWord(record, 36)) ||
        !record.isOptionalNarrowString(submittedWord(record, 48)))
        return false;
    const std::uint32_t header = submittedWord(record, 0);
    // These limits match identityText: 53 + 4 and 57 + 4. A header of 57 has its first text
    // checked and read, and its second left unchecked and shown as empty. If the two places
    // differed, an offset could be followed that was not checked.
    return (header < 57 || record.isOptionalString(submittedWord(record, 53))) &&
           (header < 61 || record.isOptionalString(submittedWord(record, 57)));
}

std::uint32_t SubmittedFileRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                   std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    // Any answer but success is returned before the table is built.
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    DetailTable table(0, kSubmittedCells);
    table.setFirstRowSeverity(submittedWord(record, 8));
    table.setCell(0, 0, hashText(record));
    table.setCell(0, 1, objectLocationText(record.narrowString(submittedWord(record, 36))));
    table.setCell(0, 2, decimalText(record.read<std::uint64_t>(20).value_or(0)));
    // Two steps: category 2 becomes text id 0x2A020002, which is then loaded in the language of
    // lcid.
    table.setCell(0, 3, localizedTextOrEmpty(codeText(kSubmittedCategoryTexts, submittedWord(record, 28)), lcid));
    table.setCell(0, 4, localizedTextOrEmpty(codeText(kSubmittedReasonTexts, submittedWord(record, 40)), lcid));
    table.setCell(0, 5, localizedTextOrEmpty(codeText(kSubmittedDestinationTexts, submittedWord(record, 44)), lcid));
    table.setCell(0, 6, record.string(submittedWord(record, 32)));
    table.setCell(0, 7, identityText(record, 53));
    table.setCell(0, 8, identityText(record, 57));
    return finishDetails(table, out, capacity, titleCellCount(kSubmittedTitle, kSubmittedCells));
}

std::uint32_t SubmittedFileRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                 const RenderOption*) const
{
    return loadLocalizedText(kSubmittedTitle, lcid, text);
}

bool SubmittedFileRenderer::acceptsForExport(const RecordView& record) const
{
    // Severity words below 0x10000000 are kept out of the export.
    return isValidRecord(record) && submittedWord(record, 8) > 0x0FFFFFFF;
}

std::vector<const char*> SubmittedFileRenderer::getColumnNames() const
{
    // Must agree with writeRowUnixTime in number and order. appendExportRow refuses a row whose
    // cell count differs from the header's, and a changed order would put values under the wrong
    // names.
    return {"Time",        "Severity",  "Hash",    "Object URI", "Size",    "Category",         "Reason",
            "Destination", "User Name", "Task ID", "File sent",  "UserSID", "UserPrincipalName"};
}

bool SubmittedFileRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                             const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const std::u16string hash = hashText(record);
    const std::string uri = record.narrowString(submittedWord(record, 36));
    const std::u16string user = record.string(submittedWord(record, 32));
    const std::string task = record.narrowString(submittedWord(record, 48));
    const std::u16string userSid = identityText(record, 53);
    const std::u16string userUpn = identityText(record, 57);
    // The flag byte at 52 counts when the word at 4 is nonzero; otherwise the cell is 1 whatever
    // that byte holds.
    const std::uint16_t sent = submittedWord(record, 4) != 0 ? record.read<std::uint8_t>(52).value_or(0) : 1;
    // The chain stops at the first write that fails and returns false, which leaves the row
    // incomplete.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeUInt32(submittedWord(record, 8)) &&
           row.writeWideString(hash.c_str()) && row.writeBytes(uri.data(), uri.size()) &&
           row.writeInt64(static_cast<std::int64_t>(record.read<std::uint64_t>(20).value_or(0))) &&
           row.writeUInt32(codeText(kSubmittedCategoryTexts, submittedWord(record, 28))) &&
           row.writeUInt32(codeText(kSubmittedReasonTexts, submittedWord(record, 40))) &&
           row.writeUInt32(codeText(kSubmittedDestinationTexts, submittedWord(record, 44))) &&
           row.writeWideString(user.c_str()) && row.writeBytes(task.data(), task.size()) && row.writeUInt16(sent) &&
           row.writeWideString(userSid.c_str()) && row.writeWideString(userUpn.c_str());
}
}  // namespace resmod
