#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "db/statements/ISqlStatementsHandler.h"

namespace utils
{
class JsonValue;
}

namespace dbc
{

// The statement catalogue read from "sql_statements.json": every text of the running database's
// dialect with its macros expanded, indexed by statement number.
class SqlStatementsHandler : public ISqlStatementsHandler
{
public:
    static constexpr const char* kFileName = "sql_statements.json";

    // Loads "sql_statements.json" from the directory; every failure leaves the constructor.
    SqlStatementsHandler(EDbmsType dbms, const std::filesystem::path& statementsDirectory);

    // The same from the file's text (tools and tests that build a catalogue in memory).
    static std::unique_ptr<SqlStatementsHandler> fromText(EDbmsType dbms, std::string_view json);

    const dbc::SqlRequest& getStatement(ESqlStatement id) const override;
    EDbmsType getDbmsType() const override { return m_dbms; }

private:
    explicit SqlStatementsHandler(EDbmsType dbms);
    void load(std::string_view json);
    void loadSection(const utils::JsonValue& section);
    std::string statementText(const std::string& name, const utils::JsonValue& value) const;

    EDbmsType m_dbms;
    std::vector<dbc::SqlRequest> m_statements;  // entry k belongs to statement k + 3
};

}  // namespace dbc
