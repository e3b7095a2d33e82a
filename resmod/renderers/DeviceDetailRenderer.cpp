/*
 * Turns a device record into a detail table of one row and four cells. The record stores its texts
 * as offsets, so renderDetails lets beginDetails judge the outcome of isValidRecord before any
 * text is fetched. It then joins the optional texts into one labelled cell, looks up the state's
 * text and passes the filled table to finishDetails.
 */
#include "resmod/renderers/DeviceDetailRenderer.h"

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kDetailTitleText = 0x24020000;
// Reaches the end of the last word read here: offset 28 plus 4 bytes.
constexpr std::uint64_t kDetailFixedPart = 32;
constexpr std::size_t kDetailCellsPerRow = 4;
constexpr std::uint32_t kDetailTableFailed = 18004;

constexpr CodeText kStateTexts[] = {{0, 0x24020004}, {1, 0x24020003}, {2, 0x24020002},
                                    {3, 0x24020001}, {4, 0x0A02001E}, {5, 0x0A02001F}};

// The labelled texts in the order they are shown: the field's offset in the record and its label.
struct LabelledField
{
    std::uint64_t at;
    std::uint32_t label;
};
constexpr LabelledField kLabelledFields[] = {{20, 0x0A02000F}, {24, 0x0A02000E}, {28, 0x0A020011}};

std::uint32_t detailWordAt(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}
}  // namespace

bool DeviceDetailRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kDetailFixedPart))
        return false;
    // The state word at 16 is not checked here, so a record with state 6 counts as valid and fails
    // only later, in renderDetails.
    if (!record.isRequiredString(detailWordAt(record, 8)) || !record.isRequiredString(detailWordAt(record, 12)))
        return false;
    for (const LabelledField& field : kLabelledFields)
    {
        if (!record.isOptionalString(detailWordAt(record, field.at)))
            return false;
    }
    return true;
}

std::uint32_t DeviceDetailRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                  std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    std::u16string labelled;
    for (const LabelledField& field : kLabelledFields)
    {
        const std::uint32_t offset = detailWordAt(record, field.at);
        std::u16string label;
        // A label that cannot be had only leaves its entry out.
        if (offset == 0 || loadLocalizedText(field.label, lcid, label) != reply::kSuccess)
            continue;
        // The separator depends on what is already there, not on the loop position, so a skipped
        // first field leaves no leading comma.
        if (!labelled.empty())
            labelled += u", ";
        labelled += label + u": " + record.string(offset);
    }
    const std::uint32_t stateText = codeText(kStateTexts, detailWordAt(record, 16));
    std::u16string state;
    // A state without a text fails the whole table, whereas a missing label above costs one entry.
    // State 2 is looked up as 0x24020002.
    if (stateText == kNoText || loadLocalizedText(stateText, lcid, state) != reply::kSuccess)
        return kDetailTableFailed;
    DetailTable table(0, kDetailCellsPerRow);
    table.setCell(0, 0, record.string(detailWordAt(record, 8)));
    table.setCell(0, 1, record.string(detailWordAt(record, 12)));
    table.setCell(0, 2, state);
    table.setCell(0, 3, labelled);
    return finishDetails(table, out, capacity, kDetailCellsPerRow);
}

std::uint32_t DeviceDetailRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                const RenderOption*) const
{
    return loadLocalizedText(kDetailTitleText, lcid, text);
}
}  // namespace resmod
