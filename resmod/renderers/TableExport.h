#pragma once

#include <cstdint>
#include <vector>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// The binary table of a batch of records: u32 table id, the column block {u32 size, u32 n, n offsets,
// n x {u32 1, u32 length, name}}, then one row block {u32 size, u32 n, n offsets, cell bytes} per row.
bool writeExportHeader(std::vector<std::uint8_t>& output, std::uint32_t tableId,
                       const std::vector<const char*>& columns);
bool appendExportRow(std::vector<std::uint8_t>& output, const ExportRow& row);
bool exportRecordRows(const RecordRenderer& renderer, const RecordView& record, std::vector<std::uint8_t>& output,
                      std::uint64_t fileTime, const RenderOption* options);

// Exports the records at `offsets` (ended by 0xFFFFFFFF) of a data block: 0, 7010 for a record outside the block,
// 18004 when the header or a row cannot be written, or the output would pass the export's size bound.
std::uint32_t exportTable(const RecordRenderer& renderer, const std::uint8_t* data, std::uint64_t size,
                          const std::uint32_t* offsets, std::vector<std::uint8_t>& output, const RenderOption* options);

// The largest export the module builds for one message.
constexpr std::uint64_t kMaxExportBytes = 64ull * 1024 * 1024;
}  // namespace resmod
