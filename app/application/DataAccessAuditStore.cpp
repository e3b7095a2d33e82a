#include "app/application/DataAccessAuditStore.h"

#include <memory>

#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"

namespace application
{

bool DataAccessAuditStore::tryStoreObject(const ah::ActionHistoryRecord& record)
{
    std::shared_ptr<da::IDataAccess> data = m_factory.create();
    return data && data->tryStoreObject(record);
}

}  // namespace application
