#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace sql_common
{
class TempTableHandler;
}

namespace da
{

// The connection's temporary table of one id column (created when missing, emptied first), filled with
// the ids, 1000 to a statement. The ids must be distinct when the column is a key. The name must be a
// plain identifier; database errors reach the caller.
std::unique_ptr<sql_common::TempTableHandler>
fillIdTempTable(IReporting& reporting, dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                std::string_view tableName, std::string_view columnDefinitions, const std::vector<std::int64_t>& ids);

}  // namespace da
