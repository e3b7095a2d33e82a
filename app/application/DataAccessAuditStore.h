#pragma once

#include "web/auth/IActionHistoryStore.h"

namespace da
{
class IDataAccessFactory;
}

namespace application
{

// Audit records through a data-access object of their own, failures absorbed.
class DataAccessAuditStore : public audit_log::IActionHistoryStore
{
public:
    explicit DataAccessAuditStore(da::IDataAccessFactory& factory) : m_factory(factory) {}
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override;

private:
    da::IDataAccessFactory& m_factory;
};

}  // namespace application
