#include "eventwriter/delayed/SqlLastUsedCmdLinesWriter.h"

#include <algorithm>
#include <utility>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/SqlWriterRetry.h"
#include "eventwriter/delayed/DelayedWriteGuard.h"

namespace eventwriter
{

namespace
{
constexpr const char* kSqlLastUsedCmdLinesWriterColumnTypes = "cmdLineId BIGINT NOT NULL, lastUsed DATE NOT NULL";
constexpr const char* kSqlLastUsedCmdLinesWriterColumns = "cmdLineId, lastUsed";
}  // namespace

SqlLastUsedCmdLinesWriter::SqlLastUsedCmdLinesWriter(IReporting& reporting,
                                                     const dbc::ISqlStatementsHandler& statements,
                                                     dbc::IConnectionManager& connectionManager,
                                                     const utils::ConfigurationManager* configuration,
                                                     std::int32_t sizeLimit, dbc::RetryOptions retryOptions)
    : m_reporting(reporting),
      m_statements(statements),
      m_connectionManager(connectionManager),
      m_configuration(configuration),
      m_sizeLimit(sizeLimit),
      m_retryOptions(std::move(retryOptions))
{
}

void SqlLastUsedCmdLinesWriter::add(std::int64_t cmdLineId, utils::TimePoint time)
{
    LastUses full;
    {
        std::lock_guard lock(m_mutex);
        auto [it, created] = m_lastUses.try_emplace(cmdLineId, time);
        if (!created)
        {
            it->second = std::max(it->second, time);
            return;
        }
        // Compared as unsigned after sign extension: a negative limit is never reached.
        if (m_lastUses.size() < static_cast<std::size_t>(static_cast<std::int64_t>(m_sizeLimit)))
            return;
        full.swap(m_lastUses);
    }
    saveInDb(full);
}

void SqlLastUsedCmdLinesWriter::complete()
{
    LastUses taken;
    {
        std::lock_guard lock(m_mutex);
        taken.swap(m_lastUses);
    }
    saveInDb(taken);
}

std::size_t SqlLastUsedCmdLinesWriter::size() const
{
    std::lock_guard lock(m_mutex);
    return m_lastUses.size();
}

void SqlLastUsedCmdLinesWriter::saveInDb(const LastUses& lastUses) noexcept
{
    if (lastUses.empty())
        return;
    eventwriter::runDelayedWrite(
        m_reporting, "UpdateLastUsedCmdLines: Unknown error occurred when trying to update last used command lines",
        [&] {
            if (m_reporting.passes(Debug))
                m_reporting.debug("Updating last_used_cmdlines_temp.lastUsed");
            dbc::BulkLoadFile file(m_statements, m_configuration);
            file.write([&](dbc::SqlBulkSerializer* serializer) {
                for (const auto& [id, time] : lastUses)
                {
                    serializer->writeInt(id, 8, false);
                    serializer->setDate(time);
                    serializer->writeDate(false);
                    serializer->endRow();
                }
                return true;
            });
            SqlWriterRetry retry(m_reporting, m_connectionManager, m_statements, m_retryOptions);
            retry.retrySqlCall([&](dbc::Connection* connection) {
                auto table = sql_common::createTempTable(m_reporting, kSqlLastUsedCmdLinesWriterColumnTypes,
                                                         m_statements, "last_used_cmdlines_temp", *connection, true);
                file.loadIntoTable(connection, table->tableName(), kSqlLastUsedCmdLinesWriterColumns);
                connection->createStatement()->executeUpdate(m_statements.formatStatement(
                    dbc::sqlStatement<"UPDATE_LAST_USED_CMDLINES">(), dbc::SqlIdentifier(table->tableName())));
            });
        });
}

}  // namespace eventwriter
