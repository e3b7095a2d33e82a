#pragma once

#include <cstdint>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}  // namespace dbc

namespace da
{

// The groups of the UUIDs that the database knows; unknown UUIDs name no group.
std::vector<std::int32_t> groupIdsByUuids(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                          const std::vector<boost::uuids::uuid>& uuids);

// Replaces every target of the object with the groups.
void replaceTargets(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int32_t objectType,
                    std::int64_t objectId, const std::vector<std::int32_t>& groupIds);

}  // namespace da
