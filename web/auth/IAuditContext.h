#pragma once

#include <boost/uuid/uuid.hpp>

namespace audit_log
{

// What an audited handler is given to record its action.
class IAuditContext
{
public:
    virtual ~IAuditContext() = default;
    // The caller; nil while unknown.
    virtual const boost::uuids::uuid& getUserUuid() const = 0;
    // The handler's own record has been written: the adapter writes none.
    virtual void markWritten() = 0;
};

}  // namespace audit_log
