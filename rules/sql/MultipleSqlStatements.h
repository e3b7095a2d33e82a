#pragma once

#include <memory>
#include <vector>

#include "rules/sql/IRuleSqlStatement.h"

namespace rules
{

// The steps of one rule build, run in order until one fails.
class MultipleSqlStatements : public IRuleSqlStatement
{
public:
    void add(std::unique_ptr<IRuleSqlStatement> statement);
    std::size_t size() const noexcept { return m_statements.size(); }
    const IRuleSqlStatement& at(std::size_t index) const { return *m_statements.at(index); }

    // False with no statement at all: there is nothing that could have selected events.
    bool execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& events,
                 std::vector<sql_common::BasicEventInfo>& rows) override;

private:
    std::vector<std::unique_ptr<IRuleSqlStatement>> m_statements;
};

}  // namespace rules
