// Every record renderer of the resource module on any bytes. The first byte chooses the renderer (the record
// type, and for type 4 the short-endpoint form), the second the output capacity; the rest is the record, copied
// into a block of exactly its size so that a read past its end is caught. Without a loaded module the texts are
// all missing, which the renderers must take as empty texts or as their failure replies.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "resmod/renderers/ExportRow.h"
#include "resmod/renderers/RendererRegistry.h"
#include "resmod/renderers/TableExport.h"

namespace
{
// The record types with a renderer, and type 4 again in its short-endpoint form.
struct Choice
{
    std::uint32_t type;
    bool shortForm;
};
constexpr Choice kChoices[] = {
    {4, false},  {4, true},   {9, false},  {17, false}, {18, false}, {22, false}, {25, false}, {27, false}, {33, false},
    {6, false},  {24, false}, {28, false}, {7, false},  {11, false}, {26, false}, {2, false},  {10, false}, {15, false},
    {5, false},  {1, false},  {3, false},  {14, false}, {13, false}, {30, false}, {32, false}, {8, false},  {19, false},
    {29, false}, {12, false}, {23, false}, {20, false}, {16, false}, {21, false}, {31, false}};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Choice choice = kChoices[data[0] % std::size(kChoices)];
    const resmod::RenderOption shortForm[] = {{3, 0, 1}, {0, 0, 0}};
    const resmod::RenderOption* options = choice.shortForm ? shortForm : nullptr;
    const resmod::RecordRenderer* renderer = resmod::rendererForType(choice.type, options);
    if (renderer == nullptr)
        __builtin_trap();
    const std::size_t recordSize = size - 2;
    std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[recordSize == 0 ? 1 : recordSize]);
    if (recordSize != 0)
        std::memcpy(record.get(), data + 2, recordSize);
    const resmod::RecordView view{record.get(), recordSize};

    const std::size_t capacity = 16 + std::size_t{data[1]} * 16;
    std::vector<std::uint8_t> out(capacity);
    for (const std::uint32_t form : {1u, 3u})
        renderer->renderDetails(view, form, 0, out.data(), out.size(), options);

    const bool valid = renderer->isValidRecord(view);
    resmod::ExportRow row;
    if (renderer->acceptsForExport(view) && renderer->writeRow(view, row, 133000000000000000ull, options))
    {
        // A row that was written has one cell for each column, or none for a record left out.
        if (!valid || (row.cellCount() != 0 && row.cellCount() != renderer->getColumnNames().size()))
            __builtin_trap();
    }
    std::vector<std::uint8_t> table;
    if (resmod::writeExportHeader(table, renderer->getExportTableId(), renderer->getColumnNames()))
        resmod::exportRecordRows(*renderer, view, table, 133000000000000000ull, options);
    return 0;
}
