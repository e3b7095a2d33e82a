/*
 * Moves a set of module statistics records into the database in two steps that the caller runs in
 * order on the same connection. prepareToSave() walks the records through forEachStatistics(),
 * serializes each as a bulk row and loads the rows into a temporary table; upsertStatistics() then
 * merges that table into the stored statistics. The table handler returned by the first step is
 * the input of the second, and it is null when there was nothing to load.
 */
#include "eventwriter/delayed/ISqlModulesStatisticsWriter.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlTransaction.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/delayed/IModuleStatistics.h"

namespace eventwriter
{

// These 20 names must stay in step with the writes in writeModuleStatisticsRow(): 6 leading
// columns, 10 counters, then 4 closing ones. A column added or moved here needs the same change
// there.
const char* const ISqlModulesStatisticsWriter::kColumns =
    "moduleId, groupId, firstRegistered, firstSeen, lastSeen, firstProcessId, tcpConnections, outboundBytes, "
    "outboundDuration, fileEvents, registryEvents, startsAndLoads, dropEvents, httpEvents, dnsEvents, allEvents, "
    "seenCount, executedCount, signType, latestEvent";

namespace
{

// Used for the time columns that may also be written as null, hence the true flag; firstRegistered
// always has a value and is written with false.
void moduleStatisticsWriteTime(dbc::SqlBulkSerializer& serializer, std::int64_t ticks)
{
    serializer.setDateTime(utils::TimePoint(utils::Ticks(ticks)));
    serializer.writeDateTime(true);
}

}  // namespace

void ISqlModulesStatisticsWriter::writeModuleStatisticsRow(dbc::SqlBulkSerializer& serializer,
                                                           const eventwriter::IModuleStatistics& statistics)
{
    const eventwriter::ModuleSeenData& seen = statistics.seenData();
    serializer.writeInt(statistics.moduleId(), 8, false);
    serializer.writeInt(statistics.groupId(), 4, false);
    serializer.setDateTime(utils::TimePoint(utils::Ticks(seen.firstRegistered)));
    serializer.writeDateTime(false);
    // Both sighting columns are filled or both are null, so the row keeps its column count either
    // way.
    if (seen.sightings)
    {
        moduleStatisticsWriteTime(serializer, seen.sightings->first);
        moduleStatisticsWriteTime(serializer, seen.sightings->last);
    }
    else
    {
        serializer.writeNull(dbc::BulkColumnType_DateTime);
        serializer.writeNull(dbc::BulkColumnType_DateTime);
    }
    // The process can be unknown even when the module was sighted, so this column needs its own
    // check.
    if (seen.sightings && seen.sightings->processId)
        serializer.writeInt(*seen.sightings->processId, 8, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int64);
    // The array order is the column order, from tcpConnections for index 0 to allEvents for index
    // 9.
    for (std::int64_t counter : statistics.counters())
        serializer.writeInt(counter, 8, false);
    serializer.writeInt(statistics.seenCount(), 4, false);
    serializer.writeInt(statistics.executedCount(), 4, false);
    if (seen.signType)
        serializer.writeInt(*seen.signType, 4, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int32);
    if (seen.latestModuleEvent)
        moduleStatisticsWriteTime(serializer, *seen.latestModuleEvent);
    else
        serializer.writeNull(dbc::BulkColumnType_DateTime);
    serializer.endRow();
}

std::unique_ptr<sql_common::TempTableHandler>
ISqlModulesStatisticsWriter::prepareToSave(dbc::Connection& connection) const
{
    // Leaves before any table is created; callers must test the result before passing it on.
    if (statisticsCount() == 0)
        return nullptr;
    auto table = sql_common::createTempTable(
        m_reporting, m_statements.getStatement(dbc::sqlStatement<"MODULES_STATISTICS_TEMPTABLE_COLUMNS">()).text,
        m_statements, "modules_statistics_temp", connection, true);
    dbc::BulkLoadFile file(m_statements, m_configuration);
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        forEachStatistics([&](const eventwriter::IModuleStatistics& statistics) {
            writeModuleStatisticsRow(*serializer, statistics);
        });
        return true;
    });
    file.loadIntoTable(&connection, table->tableName(), kColumns);
    return table;
}

void ISqlModulesStatisticsWriter::upsertStatistics(const sql_common::TempTableHandler& table,
                                                   dbc::Connection& connection) const
{
    dbc::SqlTransaction transaction(m_statements, connection, m_reporting);
    // The temporary table's name is known only at run time, so it is put into the statement as an
    // identifier.
    const dbc::SqlRequest request = m_statements.formatStatement(dbc::sqlStatement<"UPSERT_MODULES_STATISTICS">(),
                                                                 dbc::SqlIdentifier(table.tableName()));
    auto statement = connection.createStatement();
    if (m_statements.getDbmsType() == dbc::EDbmsType_MicrosoftSQL)
        statement->execute(request);
    else
        statement->executeUpdate(request);
    // An exception from the statement skips this commit and reaches the caller, which can then try
    // again.
    transaction.commit();
}

}  // namespace eventwriter
