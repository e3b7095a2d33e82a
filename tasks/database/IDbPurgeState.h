#pragma once

#include <memory>

#include "db/manager/DbPurgeListener.h"

namespace tasks
{

// What other components may ask of the database purge task: whether a purge runs now, and to be told
// when one starts and ends.
class IDbPurgeState
{
public:
    virtual ~IDbPurgeState() = default;
    virtual bool isPurgeRunning() = 0;
    virtual void addPurgeListener(std::weak_ptr<dbc::DbPurgeListener> listener) = 0;
};

}  // namespace tasks
