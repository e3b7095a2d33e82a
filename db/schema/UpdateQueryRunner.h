#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/Statement.h"
#include "db/schema/IDatabaseUpdateReporter.h"
#include "db/schema/SchemaScript.h"

namespace dbc
{

// Runs the statements of a database creation or update on one plain statement of the run's
// connection, logging each and telling the update report when it starts, ends or fails.
// Categories: 'c' creating the database, 'd' dropping it, 't' creating tables, 'u' updating.
class UpdateQueryRunner
{
public:
    UpdateQueryRunner(IDatabaseUpdateReporter& reporter, dbc::StatementPtr statement);

    // Runs one statement; a total of 0 logs the text without a position. A dbc::SQLException is
    // reported and thrown on.
    void run(const std::string& sql, char category, std::size_t index, std::size_t total);
    // Runs every item of the script in order, announcing the percentage done before each with the
    // localised message (one "{0}" for the percentage).
    void runScript(const SchemaScript& script, std::int32_t progressMessage, char category);

private:
    IDatabaseUpdateReporter& m_reporter;
    dbc::StatementPtr m_statement;
};

}  // namespace dbc
