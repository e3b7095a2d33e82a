#include "eventwriter/delayed/SqlRulesHitCountWriter.h"

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/SqlWriterRetry.h"
#include "eventwriter/delayed/DelayedWriteGuard.h"

namespace eventwriter
{

SqlRulesHitCountWriter::SqlRulesHitCountWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                                               dbc::IConnectionManager& connectionManager,
                                               dbc::RetryOptions retryOptions)
    : m_reporting(reporting),
      m_statements(statements),
      m_connectionManager(connectionManager),
      m_retryOptions(std::move(retryOptions))
{
}

SqlRulesHitCountWriter::~SqlRulesHitCountWriter()
{
    complete();
}

void SqlRulesHitCountWriter::addRuleHits(std::int32_t ruleId, std::uint64_t hits)
{
    std::lock_guard lock(m_mutex);
    m_ruleHits[ruleId] += hits;
}

void SqlRulesHitCountWriter::addExclusionHits(std::int32_t exclusionId, std::uint64_t hits)
{
    std::lock_guard lock(m_mutex);
    m_exclusionHits[exclusionId] += hits;
}

void SqlRulesHitCountWriter::complete()
{
    eventwriter::runDelayedWrite(m_reporting,
                                 "UpdateRulesHitCount: Unknown error occurred when trying to update rules/exclusions "
                                 "hit count",
                                 [&] {
                                     std::shared_ptr<dbc::Connection> connection =
                                         m_connectionManager.getConnection(SqlWriterRetry::kMaxAttempts);
                                     Hits ruleHits;
                                     Hits exclusionHits;
                                     {
                                         std::lock_guard lock(m_mutex);
                                         ruleHits.swap(m_ruleHits);
                                         exclusionHits.swap(m_exclusionHits);
                                     }
                                     save(connection, ruleHits, "rules", "hitCount", "1 = 1");
                                     // An exclusion's hits count as disabled hits while it is switched off.
                                     save(connection, exclusionHits, "exclusions", "hitCount", "enabled = 1");
                                     save(connection, exclusionHits, "exclusions", "disabledHitCount", "enabled = 0");
                                 });
}

void SqlRulesHitCountWriter::save(std::shared_ptr<dbc::Connection>& connection, const Hits& hits,
                                  std::string_view table, std::string_view column, std::string_view condition) const
{
    auto it = hits.begin();
    while (it != hits.end())
    {
        std::string cases;
        std::string ids;
        for (std::size_t n = 0; n < kIdsPerStatement && it != hits.end(); ++n, ++it)
        {
            cases += fmt::format(" WHEN id = {} THEN {} + {}", it->first, column, it->second);
            if (n != 0)
                ids += ',';
            ids += std::to_string(it->first);
        }
        const dbc::SqlRequest request =
            m_statements.formatStatement(dbc::sqlStatement<"UPDATE_MANY">(), dbc::SqlIdentifier(table),
                                         dbc::SqlIdentifier(column), dbc::SqlFragment(cases), dbc::SqlIdentifier("id"),
                                         dbc::SqlFragment(ids), dbc::SqlFragment(std::string(condition)));
        // One connection for the whole write, taken again only after it was lost.
        dbc::retrySqlCall(
            m_reporting, [&] { connection->createStatement()->executeUpdate(request); },
            [&] { connection = m_connectionManager.getConnection(SqlWriterRetry::kMaxAttempts); }, [] {},
            SqlWriterRetry::kMaxAttempts, m_retryOptions);
    }
}

}  // namespace eventwriter
