#pragma once

#include <cstdint>

namespace dbc
{
class Connection;
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{

// The next rules revision for a change of the rule content: it only grows, within the process and across
// the rows already stored.
std::int32_t nextRulesRevision(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements);

}  // namespace da
