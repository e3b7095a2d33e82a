// Alarm lookups by id and UUID, the counts of alarms per rule over a period, and the console's changes
// of an alarm's priority and of its global mark.
#include "db/access/AlarmLookupsDataAccess.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

#include <algorithm>
#include <array>
#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/access/AlarmResolution.h"
#include "db/access/AlarmResolver.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DigestColumn.h"
#include "db/access/HexLiteralList.h"
#include "db/access/RemediationInfo.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/RulesContentRecords.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// UPDATE_ALARMS_AS_GLOBAL is fetched without arguments, so it can reach the ids only through this
// fixed table name. A new name here has to be matched in that statement's text.
constexpr const char* kGlobalAlarmsTempTable = "tmp_alarms_global";
// Upper bound of value rows in one INSERT; 2500 ids go in as batches of 1000, 1000 and 500.
constexpr std::size_t kGlobalAlarmsRowsPerInsert = 1000;

// UUIDs as the hexadecimal literals of the id list of a statement: "0x" and 32 upper-case digits each.
dbc::SqlFragment alarmLookupsUuidList(const std::vector<boost::uuids::uuid>& uuids)
{
    // The list goes into the statement as text, so nothing is bound for it. Callers have to keep
    // an empty vector away from here.
    return dbc::SqlFragment(da::formatHexLiteralList(uuids));
}

// Serves both the 32-bit and the 64-bit ids of the callers; {7, 9} becomes "7,9". Only numbers may
// come in, since the text goes into the statement unquoted, and an empty vector gives an empty
// fragment that its callers rule out beforehand.
template <typename Number>
dbc::SqlFragment alarmLookupsIdList(const std::vector<Number>& ids)
{
    return dbc::SqlFragment(fmt::format("{}", fmt::join(ids, ",")));
}

// The connection's table of alarm ids to mark global, emptied when the marking ends whatever happened,
// so the next user of the connection finds it empty.
class GlobalAlarmsTable
{
public:
    // Leaves the connection with an existing, empty table. If a statement here throws, the object
    // was never completed and the destructor does not run, which is why the constructor empties
    // the table itself instead of relying on the previous user.
    GlobalAlarmsTable(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, IReporting& reporting)
        : m_connection(connection), m_reporting(reporting), m_table(kGlobalAlarmsTempTable)
    {
        // The emptying statement is formatted once and kept, so the destructor has nothing left to
        // do but execute it.
        m_cleanup = statements.formatStatement(dbc::sqlStatement<"EMPTY_TEMPORARY_TABLE">(), m_table);
        auto statement = connection.createStatement();
        // Creation is conditional because the connection may still hold the table from an earlier
        // marking. The primary key refuses a repeated id, so the ids have to be unique before they
        // are inserted.
        statement->execute(statements.formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                                      m_table, dbc::SqlFragment("alarm_id BIGINT PRIMARY KEY")));
        // A table left filled by an attempt that lost its connection half-way is emptied first.
        statement->execute(m_cleanup);
    }
    // Runs on normal return and also while an exception from the inserts or the update unwinds.
    ~GlobalAlarmsTable()
    {
        // A destructor is noexcept by default, so an SQLException leaving it would end the
        // process; it is reported and goes no further.
        try
        {
            m_connection.createStatement()->execute(m_cleanup);
        }
        catch (const dbc::SQLException& e)
        {
            m_reporting.error("{}", e.describe(true));
        }
    }
    // A copy would empty the same table a second time, possibly while the first object still needs
    // its rows.
    GlobalAlarmsTable(const GlobalAlarmsTable&) = delete;
    GlobalAlarmsTable& operator=(const GlobalAlarmsTable&) = delete;

    const dbc::SqlIdentifier& table() const noexcept { return m_table; }

private:
    // Both references are only borrowed, so the connection and the reporting have to outlive this
    // object.
    dbc::Connection& m_connection;
    IReporting& m_reporting;
    dbc::SqlIdentifier m_table;
    dbc::SqlRequest m_cleanup;
};

// The eleven columns of one process of a remediation, from column first on.
void alarmLookupsReadProcess(dbc::ResultSet& rows, std::uint32_t first, da::RemediationProcess& process)
{
    // With first at 6 the fields take columns 6 to 16, with first at 17 they take 17 to 27. The
    // two processes of a remediation row therefore lie back to back, and a field added here shifts
    // everything behind it.
    process.processId = rows.getInt64(first);
    process.systemProcessId = rows.getInt32(first + 1);
    process.processName = rows.getString(first + 2);
    process.moduleId = rows.getInt64(first + 3);
    process.moduleName = rows.getString(first + 4);
    process.moduleStatus = rows.getInt32(first + 5);
    // Without a module row there are no digests; the two columns are passed over either way.
    if (!rows.getBool(first + 6))
    {
        process.moduleSha1 = da::readDigestColumn<20>(rows, first + 7);
        process.moduleSha256 = da::readDigestColumn<32>(rows, first + 8);
    }
    // These two are read as optional values, so a missing reputation or signature type stays
    // distinct from a stored 0.
    process.moduleRpReputation = da::getOptionalInt32(rows, first + 9);
    process.moduleSignatureType = da::getOptionalInt32(rows, first + 10);
}

}  // namespace

// Answers with column 0 of the first row; no result set and no row both count as not found.
std::optional<std::int32_t> AlarmLookupsDataAccess::getAlarmByUuid(const boost::uuids::uuid& uuid)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_ALARM_BY_UUID">()));
        // A nil UUID is bound as a null, not as sixteen bytes of value.
        if (uuid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, uuid.data, uuid.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

// The result carries times only. Rows without a usable time are left out, so it can be shorter
// than the input and its positions must not be matched with those of the UUIDs.
std::vector<utils::TimePoint>
AlarmLookupsDataAccess::getAlarmsTriggerTimeByUuids(const std::vector<boost::uuids::uuid>& uuids)
{
    std::vector<utils::TimePoint> times;
    if (uuids.empty())
        return times;
    times.reserve(uuids.size());
    retrySqlCall([&](dbc::Connection* connection) {
        // The vector lives outside the retried call, so each attempt starts it afresh; otherwise
        // the times read before a lost connection would appear twice.
        times.clear();
        auto rows = connection->createStatement()->executeQuery(statements().formatStatement(
            dbc::sqlStatement<"GET_ALARMS_TRIGGER_TIME_BY_UUIDS">(), alarmLookupsUuidList(uuids)));
        while (rows && rows->next())
        {
            if (rows->isNull(0))
                continue;
            // A column value that does not convert to a time point is skipped like a null one.
            if (const auto time = da::fromUtcTm(rows->getDateTime(0)))
                times.push_back(*time);
        }
        return true;
    });
    return times;
}

// Gives one pair per row, the 32-bit key from column 0 and the 64-bit count from column 1.
std::vector<std::pair<std::int32_t, std::int64_t>>
AlarmLookupsDataAccess::getAlarmsCountForGivenPeriod(utils::TimePoint from, utils::TimePoint to,
                                                     const std::vector<std::int32_t>& groupIds)
{
    // The groups {3, 8} give "AND client_id IN(3,8)". An empty list gives an empty fragment, so
    // the count is then not narrowed by group, in contrast to the lookups by id, where an empty
    // list means an empty answer.
    const dbc::SqlFragment filter(groupIds.empty() ? std::string()
                                                   : fmt::format("AND client_id IN({})", fmt::join(groupIds, ",")));
    return retrySqlValue([&](dbc::Connection* connection) {
        // Local to the attempt, so a repeated attempt cannot add to the counts of a broken one.
        std::vector<std::pair<std::int32_t, std::int64_t>> counts;
        auto prepared = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD">(), filter));
        // The filter is already part of the statement text, so the two ends of the period are its
        // only parameters: from at 0, to at 1.
        da::bindUtcTimeOrNull(*prepared, 0, from);
        da::bindUtcTimeOrNull(*prepared, 1, to);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            counts.emplace_back(rows->getInt32(0), rows->getInt64(1));
        return counts;
    });
}

// The entries follow the rows of the result, and nothing in them tells which id an entry belongs
// to. A caller that needs the pairing cannot take it from the positions.
std::vector<boost::uuids::uuid> AlarmLookupsDataAccess::getAlarmUuidsByIds(const std::vector<std::int32_t>& alarmIds)
{
    // An empty list would make "IN ()", which is no statement at all.
    if (alarmIds.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_ALARM_UUIDS_BY_IDS">(), alarmLookupsIdList(alarmIds)));
        std::vector<boost::uuids::uuid> found;
        // The row count serves only to reserve memory; when it is unknown, 0 is reserved and the
        // vector grows as needed.
        if (rows)
            found.reserve(static_cast<std::size_t>(rows->rowCount().value_or(0)));
        // A null UUID becomes a nil one, so every row still yields an entry.
        while (rows && rows->next())
            found.push_back(da::getOptionalUuid(*rows, 0).value_or(boost::uuids::uuid{}));
        return found;
    });
}

// Gives all the listed alarms the same priority in one statement. The audit trail is optional:
// without an actor the change is made and no record is collected.
bool AlarmLookupsDataAccess::updateAlarmWithPriority(const std::vector<std::int64_t>& alarmIds, std::int32_t priority,
                                                     const da::AuditActor* actor)
{
    // Nothing to change: no "IN ()" statement and no audit record.
    if (alarmIds.empty())
        return true;
    // Three callables go in: the change itself, which also collects the records; the storing of
    // those records, which counts as done when there are none; and the actor's own markWritten, or
    // an empty function without an actor.
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            if (actor)
            {
                // The list is extended, not replaced, so the space for the new records is added to
                // what it already holds.
                records->reserve(records->size() + alarmIds.size());
                // One record per listed id, so an id given twice is also recorded twice.
                for (const std::int64_t id : alarmIds)
                    records->emplace_back(id, -1, static_cast<std::int32_t>(ah::DatabaseObjectType::Alarm),
                                          static_cast<std::int32_t>(ah::ActionHistoryOperation::PriorityChanged),
                                          static_cast<std::int32_t>(ah::ActionHistoryStatus::Success), actor->user,
                                          std::nullopt);
            }
            // The priority and the ids are both formatted into the text, which leaves no parameter
            // to bind. The number of changed rows is not looked at, so ids that match no alarm
            // still end in true.
            auto prepared = connection->prepareStatement(statements().formatStatement(
                dbc::sqlStatement<"UPDATE_ALARMS_PRIORITY">(), priority, alarmLookupsIdList(alarmIds)));
            prepared->executeUpdate();
            return true;
        },
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        actor ? actor->markWritten : std::function<void()>());
}

// Puts the ids into a temporary table in batches and then marks all of them with a single update,
// so the update's text does not grow with the number of alarms.
void AlarmLookupsDataAccess::markAlarmsAsGlobal(const std::vector<std::int64_t>& alarmIds)
{
    if (alarmIds.empty())
        return;
    // The key of the id table takes each id once.
    std::vector<std::int64_t> ids = alarmIds;
    // std::unique removes only neighbouring duplicates, so the sort has to come first: {5, 3, 5}
    // becomes {3, 5, 5} and then {3, 5}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    retrySqlTransaction([&](dbc::Connection* connection) {
        // Declared inside the retried call, so each attempt begins with an empty table and the
        // table is emptied again before the call hands control back to the transaction.
        GlobalAlarmsTable table(*connection, statements(), reporting());
        auto statement = connection->createStatement();
        for (std::size_t begin = 0; begin < ids.size(); begin += kGlobalAlarmsRowsPerInsert)
        {
            const std::size_t end = std::min(ids.size(), begin + kGlobalAlarmsRowsPerInsert);
            std::string rows;
            // The comma stands before every row but the first of its batch: the ids 3 and 5 give
            // "(3),(5)".
            for (std::size_t i = begin; i < end; ++i)
                rows += fmt::format("{}({})", i == begin ? "" : ",", ids[i]);
            statement->executeUpdate(statements().formatStatement(dbc::sqlStatement<"INSERT_VALUES">(), table.table(),
                                                                  dbc::SqlFragment(std::move(rows))));
        }
        // Must come after the last batch, since it runs once for the whole table.
        statement->executeUpdate(statements().getStatement(dbc::sqlStatement<"UPDATE_ALARMS_AS_GLOBAL">()));
        return true;
    });
}

// Reads the first row only and gives no value when the alarm has none. The columns are taken by
// position, 0 to 28, so they have to keep the order of the statement's select list.
std::optional<da::AlarmRemediation> AlarmLookupsDataAccess::getAlarmRemediationInfo(std::int32_t alarmId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::AlarmRemediation> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARM_REMEDIATION_INFO">()));
        prepared->setInt32(0, alarmId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::AlarmRemediation remediation;
        da::RemediationInfo& info = remediation.info;
        // The alarm's id comes from the argument, as the row does not supply it.
        info.alarmId = alarmId;
        // The event summary is reset to its defaults; the id is the only part of it that this
        // lookup fills.
        info.event = da::EventSummary{};
        info.event.id = rows->getInt64(0);
        info.computerId = rows->getInt32(1);
        info.computerName = rows->getString(2);
        // The column holds a score, which is turned into its severity class here.
        info.computerStatus = da::severityClassOfScore(rows->getInt32(3));
        // A null family becomes -1, so it cannot be mistaken for family 0.
        info.computerOsFamily = static_cast<machine_data::OsFamily>(rows->isNull(4) ? -1 : rows->getInt32(4));
        info.supportsNetworkIsolation = rows->getBool(5);
        alarmLookupsReadProcess(*rows, 6, info.current);
        alarmLookupsReadProcess(*rows, 17, info.parent);
        // A null definition is returned as an empty string.
        remediation.ruleDefinition = rows->isNull(28) ? std::string() : rows->getString(28);
        return remediation;
    });
}

}  // namespace da

// The console's marking of alarms as resolved or unresolved, on the resolution batch that the server's
// own resolutions use.
namespace da
{

// The result has three outcomes: no value when the change could not be stored, 0 when there was
// nothing to change, and otherwise the count that the resolver reports.
std::optional<std::uint64_t>
AlarmLookupsDataAccess::updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>& alarms,
                                                const da::AuditActor* actor)
{
    // Nothing to change: no temporary table, no statement, no audit record.
    if (alarms.empty())
        return 0;
    // Stays nil both without an actor and for an actor that has no user.
    const boost::uuids::uuid auditUser = actor && actor->user ? *actor->user : boost::uuids::uuid{};
    // Kept outside because the retried call itself returns only success or failure. Each attempt
    // assigns it instead of adding to it, so a repeated attempt does not count alarms twice.
    std::uint64_t changed = 0;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            if (actor)
                records->reserve(records->size() + alarms.size());
            // Without an actor the resolver gets a null record list, so the list stays empty and
            // the storing step below has nothing to write.
            da::AlarmResolver resolver(reporting(), statements(), configuration(), *connection,
                                       actor ? records : nullptr, auditUser);
            changed = resolver.setAlarmsResolvedFlag(alarms);
            return true;
        },
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        actor ? actor->markWritten : std::function<void()>());
    // The count is given out only after success; a value left by an attempt that did not hold must
    // not reach the caller.
    if (!stored)
        return std::nullopt;
    return changed;
}

}  // namespace da
