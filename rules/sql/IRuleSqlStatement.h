#pragma once

#include <memory>
#include <vector>

#include "db/access/BasicEventInfo.h"

namespace dbc
{
class Connection;
}  // namespace dbc

namespace da
{
class IEventSearchData;
}  // namespace da

namespace rules
{

// A step of matching a rule over stored events. All steps of one build run on the calling thread's
// connection, since the temporary tables and functions they share belong to it: the steps that make them
// run on `connection`, the step that selects reads through `events`, which must run on that same
// connection (as a data access of the calling thread does).
class IRuleSqlStatement
{
public:
    virtual ~IRuleSqlStatement() = default;
    // Appends the matching events found by a selecting step; false when a step found nothing to run.
    // Database errors reach the caller.
    virtual bool execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& events,
                         std::vector<sql_common::BasicEventInfo>& rows) = 0;
};

}  // namespace rules
