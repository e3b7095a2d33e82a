/*
 * Exports scan summary records through the shared statistics writer, so the column names and the
 * cells both come from there and stay in step.
 */
#include "resmod/renderers/ScanSummaryRenderer.h"

#include "resmod/renderers/ScanLogRenderer.h"
#include "resmod/renderers/ScanStatisticsRenderer.h"

namespace resmod
{
bool ScanSummaryRenderer::isValidRecord(const RecordView& record) const
{
    return record.data != nullptr && record.size != 0;
}

std::vector<const char*> ScanSummaryRenderer::getColumnNames() const
{
    return scanStatisticsColumnNames();
}

bool ScanSummaryRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                           const RenderOption* options) const
{
    // The null last member means no trailing count, so a row ends with the shared columns that
    // getColumnNames returns.
    constexpr ScanStatisticsLayout kLayout{"TARGETS", &scanStatusTextId, true, nullptr};
    return writeScanStatisticsColumns(record, row, unixTime, options, kLayout);
}
}  // namespace resmod
