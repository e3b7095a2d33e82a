#pragma once

#include <string>

#include "rules/sql/IRuleSqlStatement.h"

namespace rules
{

// The final step of a rule build: selects the matching events.
class BasicRuleSqlStatement : public IRuleSqlStatement
{
public:
    explicit BasicRuleSqlStatement(std::string text);

    const std::string& text() const noexcept { return m_text; }

    bool execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& events,
                 std::vector<sql_common::BasicEventInfo>& rows) override;

private:
    std::string m_text;
};

}  // namespace rules
