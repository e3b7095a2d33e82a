/*
 * Asks the supplier for a data-access object on each call; without one the record counts as not
 * stored.
 */
#include "app/application/DataAccessAuditStore.h"

#include <memory>

#include "db/access/IActionHistoryData.h"

namespace application
{

bool DataAccessAuditStore::tryStoreObject(const ah::ActionHistoryRecord& record)
{
    const std::shared_ptr<da::IActionHistoryData> data = m_history();
    return data && data->tryStoreObject(record);
}

}  // namespace application
