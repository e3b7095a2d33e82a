/*
 * Sends statements one at a time through a single statement object and brackets each with reporter
 * calls: a log line, the start, then the finish or the error. A script goes item by item through
 * the same path, so a failing item ends it with the exception and later items are not run.
 */
#include "db/schema/UpdateQueryRunner.h"

#include <memory>

#include "common/localization/LocalizedStringContent.h"
#include "db/SqlRequest.h"

namespace dbc
{

UpdateQueryRunner::UpdateQueryRunner(IDatabaseUpdateReporter& reporter, dbc::StatementPtr statement)
    : m_reporter(reporter), m_statement(std::move(statement))
{
}

void UpdateQueryRunner::run(const std::string& sql, char category, std::size_t index, std::size_t total)
{
    if (total != 0)
        m_reporter.info("Executing '{}' query {}/{}: {}", category, index + 1, total, sql);
    else
        m_reporter.info("Executing {}", sql);
    m_reporter.queryStarted(sql, index, category);
    try
    {
        m_statement->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }
    catch (const dbc::SQLException& e)
    {
        m_reporter.reportSqlError(e);
        throw;
    }
    m_reporter.queryFinished();
}

void UpdateQueryRunner::runScript(const SchemaScript& script, std::int32_t progressMessage, char category)
{
    const std::size_t total = script.size();
    for (std::size_t i = 0; i < total; ++i)
    {
        // Counts the items already done: three items announce 0, 33 and 66, so 100 is not
        // announced here.
        const auto percent = static_cast<unsigned long long>(i * 100 / total);
        m_reporter.progress(
            {std::make_shared<utils::LocalizedStringContent<unsigned long long>>(progressMessage, percent)});
        run(script[i], category, i, total);
    }
}

}  // namespace dbc
