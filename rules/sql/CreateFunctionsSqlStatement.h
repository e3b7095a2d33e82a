#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/SqlRequest.h"
#include "rules/sql/IRuleSqlStatement.h"
#include "rules/sql/SqlFunctionGuard.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace rules
{

// Creates the ancestor helper functions a step calls. They are dropped again when the statement
// goes or runs once more.
class CreateFunctionsSqlStatement : public IRuleSqlStatement
{
public:
    struct Function
    {
        std::string name;
        dbc::SqlRequest creation;
    };

    CreateFunctionsSqlStatement(IReporting& reporting, std::vector<Function> functions,
                                const dbc::ISqlStatementsHandler& statements);

    const std::vector<Function>& functions() const noexcept { return m_functions; }

    // Database errors reach the caller.
    bool execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& events,
                 std::vector<sql_common::BasicEventInfo>& rows) override;

private:
    IReporting& m_reporting;
    std::vector<Function> m_functions;
    const dbc::ISqlStatementsHandler& m_statements;
    std::vector<std::unique_ptr<SqlFunctionGuard>> m_created;
};

}  // namespace rules
