#pragma once

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 16: the summary of one scan as a scan statistics document. It is only exported.
class ScanSummaryRenderer final : public RecordRenderer
{
public:
    std::vector<const char*> getColumnNames() const override;
    bool writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                          const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 16; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
