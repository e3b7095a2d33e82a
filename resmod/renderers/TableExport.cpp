/*
 * Builds a binary table in a byte vector from a batch of records. exportTable writes the header,
 * then walks the record offsets, checks each record's bounds and passes its payload to the
 * renderer. exportRecordRows collects the rows and appendWithin applies the size limits. The
 * header has to come first, because appendExportRow reads the column count back from it.
 */
#include "resmod/renderers/TableExport.h"

#include <cstring>

namespace resmod
{
namespace
{
constexpr std::uint32_t kEndOfOffsets = 0xFFFFFFFF;
constexpr std::uint64_t kBatchHeaderSize = 36;
constexpr std::uint32_t kMissingArgument = 7010;
constexpr std::uint32_t kTableFailed = 18004;

// Copies the value in the machine's own byte order.
void appendU32(std::vector<std::uint8_t>& output, std::uint32_t value)
{
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof(value));
    output.insert(output.end(), bytes, bytes + 4);
}

// Size and count take 8 bytes and each offset 4, so two cells with 10 data bytes give 8 + 8 + 10 =
// 26. The size field counts itself.
std::uint64_t rowBlockSize(const ExportRow& row) noexcept
{
    return 8 + 4ull * row.cellCount() + row.data().size();
}

// Appends a row unless the export's limit says to leave it (and the record's later rows) out.
enum class Appended
{
    Yes,
    LeftOut,
    Failed,
};

Appended appendWithin(std::vector<std::uint8_t>& output, const ExportRow& row, std::optional<std::uint64_t> limit)
{
    // A row without cells adds nothing and counts as success.
    if (row.cellCount() == 0)
        return Appended::Yes;
    // Passing the caller's limit leaves the row out quietly, while passing kMaxExportBytes fails
    // the export.
    if (limit && output.size() + rowBlockSize(row) > *limit)
        return Appended::LeftOut;
    if (output.size() + rowBlockSize(row) > kMaxExportBytes)
        return Appended::Failed;
    return appendExportRow(output, row) ? Appended::Yes : Appended::Failed;
}
}  // namespace

bool writeExportHeader(std::vector<std::uint8_t>& output, std::uint32_t tableId,
                       const std::vector<const char*>& columns)
{
    output.clear();
    appendU32(output, tableId);
    if (columns.empty())
        return false;
    const std::uint64_t n = columns.size();
    // Offsets count from the block's start, behind the table id. For "Time" and "Event" they are
    // 16 and 16 + 8 + 4 = 28, and the block size is 28 + 8 + 5 = 41.
    std::uint64_t blockSize = 8 + 4 * n;
    std::vector<std::uint32_t> offsets;
    for (const char* name : columns)
    {
        if (name == nullptr)
            return false;
        offsets.push_back(static_cast<std::uint32_t>(blockSize));
        blockSize += 8 + std::strlen(name);
    }
    appendU32(output, static_cast<std::uint32_t>(blockSize));
    appendU32(output, static_cast<std::uint32_t>(n));
    for (const std::uint32_t offset : offsets)
        appendU32(output, offset);
    for (const char* name : columns)
    {
        const std::size_t length = std::strlen(name);
        appendU32(output, 1);
        appendU32(output, static_cast<std::uint32_t>(length));
        output.insert(output.end(), name, name + length);
    }
    return true;
}

bool appendExportRow(std::vector<std::uint8_t>& output, const ExportRow& row)
{
    // The column count sits at byte 8, behind the table id and the block size, so a shorter output
    // has no header yet.
    if (output.size() < 12)
        return false;
    std::uint32_t columns = 0;
    std::memcpy(&columns, output.data() + 8, sizeof(columns));
    const std::uint32_t n = static_cast<std::uint32_t>(row.cellCount());
    if (n != columns)
        return false;
    appendU32(output, static_cast<std::uint32_t>(rowBlockSize(row)));
    appendU32(output, n);
    // Each offset is moved by the length of the offset table that goes in front of the cell bytes:
    // 12 for three cells.
    for (const std::uint32_t offset : row.offsets())
        appendU32(output, offset + 4 * n);
    output.insert(output.end(), row.data().begin(), row.data().end());
    return true;
}

bool exportRecordRows(const RecordRenderer& renderer, const RecordView& record, std::vector<std::uint8_t>& output,
                      std::uint64_t fileTime, const RenderOption* options)
{
    const auto limit = findRenderOption(options, kExportLimitOption);
    std::vector<ExportRow> rows;
    // When writeRows returns true its rows are final, even if there are none; false falls back to
    // the single row of writeRow.
    if (renderer.writeRows(record, rows, fileTime, options))
    {
        for (const ExportRow& row : rows)
        {
            const Appended appended = appendWithin(output, row, limit);
            // Drops the rest of this record's rows but lets the export go on, so a smaller row of
            // a later record can still fit.
            if (appended == Appended::LeftOut)
                return true;
            if (appended == Appended::Failed)
                return false;
        }
        return true;
    }
    ExportRow row;
    if (!renderer.writeRow(record, row, fileTime, options))
        return false;
    return appendWithin(output, row, limit) != Appended::Failed;
}

std::uint32_t exportTable(const RecordRenderer& renderer, const std::uint8_t* data, std::uint64_t size,
                          const std::uint32_t* offsets, std::vector<std::uint8_t>& output, const RenderOption* options)
{
    if (!writeExportHeader(output, renderer.getExportTableId(), renderer.getColumnNames()))
        return kTableFailed;
    // The list carries no count, so the end marker must be present.
    for (const std::uint32_t* at = offsets; *at != kEndOfOffsets; ++at)
    {
        const std::uint64_t offset = *at;
        // Testing offset against size first keeps the subtraction from wrapping round.
        if (offset > size || size - offset < kBatchHeaderSize)
            return kMissingArgument;
        std::uint32_t recordSize = 0;
        std::uint32_t payloadOffset = 0;
        std::uint64_t fileTime = 0;
        std::memcpy(&recordSize, data + offset + 4, 4);
        std::memcpy(&payloadOffset, data + offset + 8, 4);
        std::memcpy(&fileTime, data + offset + 20, 8);
        // Both values count from the record's start: size 100 and payload offset 36 give a view of
        // 64 bytes. The view points into data without copying it.
        if (recordSize > size - offset || recordSize < payloadOffset)
            return kMissingArgument;
        const RecordView view{data + offset + payloadOffset, static_cast<std::uint64_t>(recordSize - payloadOffset)};
        if (!renderer.acceptsForExport(view))
            continue;
        if (!exportRecordRows(renderer, view, output, fileTime, options))
            return kTableFailed;
    }
    return 0;
}
}  // namespace resmod
