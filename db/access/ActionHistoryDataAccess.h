#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "db/access/DataAccessArea.h"
#include "db/access/IActionHistoryData.h"

namespace dbc
{
class Connection;
}  // namespace dbc

namespace da
{

// IActionHistoryData on the calling thread's connection of the shared core.
class ActionHistoryDataAccess : public virtual DataAccessArea, public virtual IActionHistoryData
{
public:
    using time_point = utils::TimePoint;

    explicit ActionHistoryDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<ah::ActionHistoryView> getActionHistoryBatchToExport(int batchSize,
                                                                     std::int64_t lastExportedId) override;
    bool storeObject(const ah::ActionHistoryRecord& record) override;
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override;
    // Records collected elsewhere (the event store writer's): stored in a transaction of their own with the
    // façade's retries, through the same path.
    bool storeCollectedAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, std::int32_t origin) override;

    // Audit records of one operation on its own connection and in its transaction: on MySQL in INSERT
    // statements of at most 1000 rows, on Microsoft SQL Server through one bulk load and one copy. origin
    // is stored with every row (0 the console's and the server's own actions, 1 external ones). True when
    // stored; database and bulk-file failures are thrown.
    bool storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection,
                           std::int32_t origin);
    using DataAccessArea::storeAuditRecords;
};

}  // namespace da
