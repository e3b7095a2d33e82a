#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/ActionHistoryView.h"

namespace ah
{
struct ActionHistoryRecord;
}  // namespace ah

namespace da
{

// The action history (audit records): storing a record and reading batches for export. The calling rules are those of
// DataAreas.
class IActionHistoryData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IActionHistoryData() = default;

    // At most batchSize action-history rows with ids above lastExportedId, in ascending id order.
    virtual std::vector<ah::ActionHistoryView> getActionHistoryBatchToExport(int batchSize,
                                                                             std::int64_t lastExportedId) = 0;

    virtual bool storeObject(const ah::ActionHistoryRecord& record) = 0;
    virtual bool tryStoreObject(const ah::ActionHistoryRecord& record) = 0;
    // Records gathered by a step that already ran (the event writer's resolved alarms), stored together
    // with the area's own retries; true when there were none.
    virtual bool storeCollectedAuditRecords(const std::vector<ah::ActionHistoryRecord>& records,
                                            std::int32_t origin) = 0;
};

}  // namespace da
