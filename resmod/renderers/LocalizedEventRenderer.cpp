/*
 * Shows and exports event records that carry text ids instead of finished sentences. The event and
 * description are looked up in the wanted language, and an argument stored in the record is put
 * into the description. Both renderDetails and writeRowUnixTime check the record with
 * isValidRecord before they follow any of its offsets, and both get the description from
 * descriptionText.
 */
#include "resmod/renderers/LocalizedEventRenderer.h"

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kLocalizedEventTitle = 0x38020011;
constexpr std::uint32_t kLocalizedEventFixedPart = 36;
constexpr std::size_t kLocalizedEventCells = 4;

// A word that cannot be read counts as 0, which the callers treat like a stored 0.
std::uint32_t localizedEventWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}
}  // namespace

bool LocalizedEventRenderer::isValidRecord(const RecordView& record) const
{
    // The fixed part must be exactly 36 bytes, and the total size the record states at 4 may be
    // smaller than the bytes at hand but not larger. The null test comes first because the later
    // tests read the record.
    if (record.data == nullptr || !record.hasFixedPart(kLocalizedEventFixedPart) ||
        localizedEventWord(record, 0) != kLocalizedEventFixedPart || record.size < localizedEventWord(record, 4))
        return false;
    // Texts that do not end inside the record are refused rather than shown in part.
    return record.isOptionalString(localizedEventWord(record, 24)) &&
           record.isOptionalString(localizedEventWord(record, 28)) &&
           record.isOptionalString(localizedEventWord(record, 32));
}

bool LocalizedEventRenderer::acceptsForExport(const RecordView& record) const
{
    // Valid records with a word above 1 at offset 8 can still be shown in detail but are left out
    // of exports.
    return isValidRecord(record) && localizedEventWord(record, 8) <= 1;
}

std::u16string LocalizedEventRenderer::descriptionText(const RecordView& record, std::uint32_t lcid) const
{
    const std::uint32_t textId = localizedEventWord(record, 20);
    if (textId == 0)
        return {};
    std::u16string text = localizedTextOrEmpty(textId, lcid);
    const std::uint32_t argument = localizedEventWord(record, 32);
    if (argument == 0)
        return text;
    // Only the first placeholder takes the argument, whatever its name.
    const auto start = text.find(u"${");
    if (start == std::u16string::npos)
        return text;
    const auto end = text.find(u'}', start + 2);
    if (end == std::u16string::npos)
        return text;
    // Both braces and the dollar sign go with the name: in "Login of ${name} failed" start is 9
    // and end is 15, so 7 units give way to the argument. Without a closing brace the text stays
    // as it is.
    return text.replace(start, end - start + 1, record.string(argument));
}

std::uint32_t LocalizedEventRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                    std::uint8_t* out, std::uint64_t capacity,
                                                    const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    DetailTable table(0, kLocalizedEventCells);
    table.setFirstRowSeverity(localizedEventWord(record, 12));
    table.setCell(0, 0, localizedTextOrEmpty(localizedEventWord(record, 16), lcid));
    table.setCell(0, 1, descriptionText(record, lcid));
    // The table has the session in cell 2 and the user in cell 3, the reverse of the export order.
    table.setCell(0, 3, record.string(localizedEventWord(record, 28)));
    table.setCell(0, 2, record.string(localizedEventWord(record, 24)));
    return finishDetails(table, out, capacity, kLocalizedEventCells);
}

std::uint32_t LocalizedEventRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                  const RenderOption*) const
{
    return loadLocalizedText(kLocalizedEventTitle, lcid, text);
}

std::vector<const char*> LocalizedEventRenderer::getColumnNames() const
{
    return {"Time", "Event", "Description", "User", "Session"};
}

bool LocalizedEventRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                              const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    // Exports use language 1033, US English, whatever the viewer's language. The values must be
    // written in the order of getColumnNames.
    const std::u16string event = localizedTextOrEmpty(localizedEventWord(record, 16), 1033);
    const std::u16string description = descriptionText(record, 1033);
    const std::u16string user = record.string(localizedEventWord(record, 28));
    const std::u16string session = record.string(localizedEventWord(record, 24));
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeWideString(event.c_str()) &&
           row.writeWideString(description.c_str()) && row.writeWideString(user.c_str()) &&
           row.writeWideString(session.c_str());
}
}  // namespace resmod
