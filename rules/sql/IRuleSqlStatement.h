#pragma once

#include <vector>

#include "db/access/BasicEventInfo.h"

namespace da
{
class IDataAccess;
}

namespace rules
{

// A step of matching a rule over stored events. All steps of one build run on the calling thread's
// connection, since the temporary tables they share belong to it.
class IRuleSqlStatement
{
public:
    virtual ~IRuleSqlStatement() = default;
    // Appends the matching events found by a selecting step; false when a step found nothing to run.
    // Database errors reach the caller.
    virtual bool execute(da::IDataAccess& dataAccess, std::vector<sql_common::BasicEventInfo>& rows) = 0;
};

}  // namespace rules
