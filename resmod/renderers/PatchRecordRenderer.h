#pragma once

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 30: the patching of an application from one version to another, its times and outcome. It is only
// exported.
class PatchRecordRenderer final : public RecordRenderer
{
public:
    bool acceptsForExport(const RecordView& record) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                          const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 30; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
