#pragma once

#include <cstdint>
#include <vector>

#include "db/access/Target.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace module_targets_store
{

// Appends the details of the object's targets (groups and computers) read on the connection.
void appendTargetDetails(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                         std::int32_t objectType, std::int64_t objectId, std::vector<da::Target>& targets);

}  // namespace module_targets_store
