#pragma once

#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "web/auth/IActionHistoryStore.h"

namespace da
{
class IActionHistoryData;
}  // namespace da

namespace application
{

// Audit records through a data-access object of their own, failures absorbed.
class DataAccessAuditStore : public audit_log::IActionHistoryStore
{
public:
    explicit DataAccessAuditStore(da::DataAreaSupplier<da::IActionHistoryData> history) : m_history(std::move(history))
    {
    }
    // The factory's objects; the factory outlives the store.
    explicit DataAccessAuditStore(da::IDataAccessFactory& factory)
        : DataAccessAuditStore(da::supplyDataArea<da::IActionHistoryData>(factory))
    {
    }
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override;

private:
    da::DataAreaSupplier<da::IActionHistoryData> m_history;
};

}  // namespace application
