// Audit records of an operation, written on its own connection inside its transaction.
#include "db/access/ActionHistoryDataAccess.h"

#include <algorithm>
#include <fmt/format.h>
#include <string>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/access/ActionHistoryRows.h"
#include "db/access/CallTempTable.h"
#include "db/access/DataAccessTime.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Used only on the bulk path; the MySQL path inserts straight into the history table.
constexpr const char* kAuditRecordsTempTable = "action_history_temp";

// Runs the INSERT for rows [begin, end): one values group of placeholders per row, the values bound, so
// no text of a record ever becomes SQL.
void auditRecordsInsertBatch(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                             const std::vector<ah::ActionHistoryRecord>& records, std::size_t begin, std::size_t end,
                             std::int32_t origin)
{
    const std::string& rowTemplate =
        statements.getStatement(dbc::sqlStatement<"ACTION_HISTORY_VALUES_TEMPLATE">()).text;
    std::string rows;
    // The 3 covers a comma and two parentheses per row. Two rows of a three-character template
    // reserve 12 and use 11, as the first row has no comma.
    rows.reserve((end - begin) * (rowTemplate.size() + 3));
    for (std::size_t i = begin; i < end; ++i)
    {
        if (i != begin)
            rows += ',';
        rows += '(';
        rows += rowTemplate;
        rows += ')';
    }
    // The text grows with the number of rows, so it is prepared directly. In the statement cache,
    // which keeps one text per statement number, batches of different sizes would keep replacing
    // each other.
    auto prepared = connection.prepareStatement(statements.formatStatement(
        dbc::sqlStatement<"INSERT_VALUES_INTO_ACTION_HISTORY">(), dbc::SqlFragment(std::move(rows))));
    // Runs on across rows, eight values to each, so the second row starts at 8 and its status is
    // at 13. The template needs eight placeholders in exactly the order bound below.
    std::uint32_t position = 0;
    for (std::size_t i = begin; i < end; ++i)
    {
        const auto& record = records[i];
        prepared->setInt64(position++, record.objectId);
        prepared->setInt64(position++, record.secondId);
        prepared->setInt32(position++, record.objectType);
        prepared->setInt32(position++, record.operation);
        // Declared inside the loop so that a record without a user gets sixteen zero bytes, not
        // the user of the row before. The column is never bound as NULL.
        std::uint8_t user[16] = {};
        if (record.userUuid)
            std::copy(record.userUuid->begin(), record.userUuid->end(), user);
        prepared->setBytes(position++, user, sizeof(user));
        prepared->setInt32(position++, record.status);
        // The limit counts UTF-16 units, so the note is cut after conversion, not before. A
        // missing note is stored as NULL, which keeps it apart from an empty one.
        if (record.note)
            prepared->setWString(position++,
                                 da::cutUtf16(utils::toWideReplacing(*record.note), da::kActionHistoryNoteUnits));
        else
            prepared->setNull(position++);
        prepared->setInt32(position++, origin);
    }
    prepared->executeUpdate();
}

}  // namespace

}  // namespace da
   // namespace

namespace da
{

// Writes the rows of the bulk file that is loaded into the temporary table. The order differs from
// that of the INSERT, with status before the user, so a column added to one path cannot simply be
// copied to the other; ACTION_HISTORY_TEMPTABLE_COLUMNS describes the table that receives these
// rows.
bool writeActionHistoryRows(dbc::SqlBulkSerializer* serializer, const std::vector<ah::ActionHistoryRecord>& records,
                            std::int32_t origin)
{
    for (const auto& record : records)
    {
        serializer->writeInt(record.objectId, 8, false);
        serializer->writeInt(record.secondId, 8, false);
        // One-byte columns take the low eight bits only: 300 would be written as 44. Type,
        // operation, status and origin codes therefore have to fit in 0..255 on this path, while
        // the MySQL path binds them as full integers.
        serializer->writeInt(record.objectType & 0xFF, 1, false);
        serializer->writeInt(record.operation & 0xFF, 1, false);
        serializer->writeInt(record.status & 0xFF, 1, false);
        std::uint8_t user[16] = {};
        if (record.userUuid)
            std::copy(record.userUuid->begin(), record.userUuid->end(), user);
        serializer->writeBytes(user, sizeof(user));
        if (record.note)
            serializer->writeWString(cutUtf16(utils::toWideReplacing(*record.note), kActionHistoryNoteUnits), false);
        else
            serializer->writeNull(dbc::BulkColumnType_WString);
        serializer->writeInt(origin & 0xFF, 1, false);
        serializer->endRow();
    }
    return true;
}

}  // namespace da

namespace da
{

// Stores the records on the caller's connection, so they belong to whatever transaction is open
// there. MySQL gets multi-row INSERTs; the other back end gets a bulk file, a temporary table and
// one statement that copies from it. Errors reach the caller as exceptions.
bool ActionHistoryDataAccess::storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records,
                                                dbc::Connection* connection, std::int32_t origin)
{
    // Having nothing to store is a success. Without this return the bulk path would affect no rows
    // and report false.
    if (records.empty())
        return true;

    if (statements().getDbmsType() == dbc::EDbmsType_MySQL)
    {
        for (std::size_t begin = 0; begin < records.size(); begin += da::kActionHistoryRowsPerInsert)
        {
            // The last batch may be short: if the limit were 100, 250 records would go out as [0,
            // 100), [100, 200) and [200, 250).
            const std::size_t end = std::min(records.size(), begin + da::kActionHistoryRowsPerInsert);
            auditRecordsInsertBatch(*connection, statements(), records, begin, end, origin);
        }
        return true;
    }

    // Declared first so that it is released last, after the file and the statement.
    const da::CallTempTable table(
        reporting(), *connection, statements(), kAuditRecordsTempTable,
        statements().getStatement(dbc::sqlStatement<"ACTION_HISTORY_TEMPTABLE_COLUMNS">()).text);
    dbc::BulkLoadFile file(statements(), configuration());
    file.write(
        [&](dbc::SqlBulkSerializer* serializer) { return da::writeActionHistoryRows(serializer, records, origin); });
    // The file must be completely written and the table must exist before this load; the statement
    // after it reads the loaded rows.
    file.loadIntoTable(connection, table.table().name(), std::string());
    auto statement = connection->createStatement();
    const auto affected = statement->executeUpdate(
        statements().formatStatement(dbc::sqlStatement<"STORE_ACTION_HISTORY_FROM_TEMPTABLE">(), table.table()));
    // One affected row is enough for true; the count is not compared with the number of records.
    return affected > 0;
}

bool ActionHistoryDataAccess::storeCollectedAuditRecords(const std::vector<ah::ActionHistoryRecord>& records,
                                                         std::int32_t origin)
{
    if (records.empty())
        return true;
    // Splits the work into the two callbacks of the audited retry: the first hands the records
    // over, the second stores them on the connection it is given. The first assigns instead of
    // appending, so running it again does not double the records.
    return retrySqlCallWithAudit(
        [&](dbc::Connection*, std::vector<ah::ActionHistoryRecord>* collected) {
            // The operation only takes the records over; storing them is the audit path's work.
            *collected = records;
            return true;
        },
        [&](const std::vector<ah::ActionHistoryRecord>& taken, dbc::Connection* connection) {
            return storeAuditRecords(taken, connection, origin);
        },
        {});
}

}  // namespace da

namespace da
{

namespace
{

// Identifies a record in log lines by object, type and operation; the user and the note are left
// out.
std::string auditingOperation(const ah::ActionHistoryRecord& record)
{
    return fmt::format("Auditing operation: sId:{}, objType:{}, opId:{}", record.objectId, record.objectType,
                       record.operation);
}

}  // namespace

std::vector<ah::ActionHistoryView> ActionHistoryDataAccess::getActionHistoryBatchToExport(int batchSize,
                                                                                          std::int64_t lastExportedId)
{
    // The result is built inside the callback, so a repeated attempt starts with an empty vector
    // and cannot return rows of a failed one twice.
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<ah::ActionHistoryView> out;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ACTION_HISTORY_BATCH">()));
        // Placeholders are positional, so the language is bound once for each of its three uses.
        // All five values are set on every call because a cached statement still holds those of
        // its previous run.
        prepared->setInt32(0, languageId());
        prepared->setInt32(1, languageId());
        prepared->setInt32(2, languageId());
        prepared->setInt64(3, lastExportedId);
        prepared->setInt32(4, batchSize);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            ah::ActionHistoryView view;
            // Columns are read by position, so the select list of GET_ACTION_HISTORY_BATCH must
            // keep this order.
            view.objectId = rows->getInt64(0);
            view.secondId = rows->getInt64(1);
            view.objectType = rows->getInt32(2);
            view.operation = rows->getInt32(3);
            view.status = rows->getInt32(4);
            view.objectName = rows->getString(5);
            view.occurred = rows->getDateTime(6);
            // For a NULL user the view keeps the identifier it was constructed with; otherwise the
            // size argument keeps the copy within its buffer.
            if (!rows->isNull(7))
                rows->getBytes(7, view.userUuid.data, view.userUuid.size());
            view.id = rows->getInt64(8);
            view.originCode = rows->getInt32(9);
            // The test keeps a missing note apart from an empty one. Columns 5 and 11 have no such
            // test, so NULL reads there as an empty text.
            if (!rows->isNull(10))
                view.note = rows->getString(10);
            view.secondaryName = rows->getString(11);
            view.exportToSyslog = rows->getBool(12);
            view.userName = utils::toUtf8(rows->getWString(13));
            out.push_back(std::move(view));
        }
        return out;
    });
}

// Stores one record on a connection obtained here, so it is not part of an operation the caller
// has open on another. There is no retry at this level, and exceptions pass through;
// tryStoreObject is the variant that reports them.
bool ActionHistoryDataAccess::storeObject(const ah::ActionHistoryRecord& record)
{
    auto connection = getConnection();
    return storeAuditRecords({record}, connection.get());
}

bool ActionHistoryDataAccess::tryStoreObject(const ah::ActionHistoryRecord& record)
{
    // SQLException derives from std::runtime_error, so its handler has to come first; the general
    // one would otherwise take database errors and their localized report would be skipped.
    try
    {
        return storeObject(record);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
    catch (const std::runtime_error& e)
    {
        reporting().error("SQL store failed after: {}", fmt::format("{}. {}", auditingOperation(record), e.what()));
    }
    catch (...)
    {
        reporting().error("Unknown error occurred. {}", auditingOperation(record));
    }
    // Reached only after an exception was reported. A false returned by storeObject itself, when
    // the bulk path affected no rows, leaves no log entry here.
    return false;
}

}  // namespace da
