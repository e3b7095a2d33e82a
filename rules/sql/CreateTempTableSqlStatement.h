#pragma once

#include <memory>
#include <string>

#include "rules/sql/IRuleSqlStatement.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace rules
{

class TempTableManager;

// A step that materialises its matches into a temporary table for the next step.
class CreateTempTableSqlStatement : public IRuleSqlStatement
{
public:
    CreateTempTableSqlStatement(std::string insertText, std::string columnDefinitions, std::string tableName,
                                const dbc::ISqlStatementsHandler& statements, std::shared_ptr<TempTableManager> tables);

    const std::string& insertText() const noexcept { return m_insertText; }
    const std::string& columnDefinitions() const noexcept { return m_columnDefinitions; }
    const std::string& tableName() const noexcept { return m_tableName; }

    // Database errors reach the caller.
    bool execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& events,
                 std::vector<sql_common::BasicEventInfo>& rows) override;

private:
    std::string m_insertText;
    std::string m_columnDefinitions;
    std::string m_tableName;
    const dbc::ISqlStatementsHandler& m_statements;
    std::shared_ptr<TempTableManager> m_tables;
};

}  // namespace rules
