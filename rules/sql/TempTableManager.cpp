/*
 * Keeps one handler for each temporary table name, together with a shared reference to the
 * connection the table was created on, so that the connection lasts as long as the handler needs
 * it.
 */
#include "rules/sql/TempTableManager.h"

#include <utility>

#include "db/Connection.h"
#include "events/sql/TempTableHandler.h"

namespace rules
{

TempTableManager::TempTableManager(IReporting& reporting, const dbc::ISqlStatementsHandler& statements)
    : m_reporting(reporting), m_statements(statements)
{
}

TempTableManager::~TempTableManager()
{
    // The handlers empty their tables before the connections they use are let go.
    for (auto& [name, entry] : m_tables)
        entry.handler.reset();
}

void TempTableManager::createTable(const std::shared_ptr<dbc::Connection>& connection, std::string_view name,
                                   std::string_view columnDefinitions)
{
    const std::string key(name);
    if (auto found = m_tables.find(key); found != m_tables.end())
    {
        // The old handler has to finish before its successor is created, or its emptying could hit
        // the new table's rows.
        found->second.handler.reset();
        m_tables.erase(found);
    }
    // If this throws, the name is left without an entry.
    auto handler = sql_common::createTempTable(m_reporting, columnDefinitions, m_statements, name, *connection, false);
    m_tables.emplace(key, Entry{connection, std::move(handler)});
}

}  // namespace rules
