#pragma once

#include <cstdint>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace dbc
{
class Connection;
}

namespace maintenance_store
{

// A rules revision above every stored one and every one this process handed out, so that readers of the
// rule set see the change whichever writer drew the previous number.
std::int32_t newRulesRevision(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements);

}  // namespace maintenance_store
