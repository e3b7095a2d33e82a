#include "db/access/AlarmResolver.h"

#include <unordered_set>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

constexpr const char* kTableName = "tmp_alarms_to_resolve";
constexpr const char* kLoadedColumns = "alarm_id, resolved, resolution_type";
// Parameter 0 of the update: 0 applies reopening changes as well as resolving ones.
constexpr std::int32_t kApplyEveryChange = 0;

constexpr std::int32_t kAlarmObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Alarm);
constexpr std::int32_t kOperationUnresolved = static_cast<std::int32_t>(ah::ActionHistoryOperation::Unresolved);
constexpr std::int32_t kOperationResolved = static_cast<std::int32_t>(ah::ActionHistoryOperation::Resolved);
constexpr std::int32_t kStatusSuccess = static_cast<std::int32_t>(ah::ActionHistoryStatus::Success);

}  // namespace

AlarmResolver::AlarmResolver(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                             const utils::ConfigurationManager* configuration, dbc::Connection& connection,
                             std::vector<ah::ActionHistoryRecord>* records, const boost::uuids::uuid& auditUser)
    : m_reporting(reporting),
      m_statements(statements),
      m_configuration(configuration),
      m_connection(connection),
      m_records(records),
      m_auditUser(auditUser)
{
}

std::uint64_t AlarmResolver::setAlarmsResolvedFlag(const std::vector<AlarmResolutionInfo>& changes)
{
    const dbc::SqlIdentifier table(
        m_statements.formatStatement(dbc::sqlStatement<"TEMP_TABLE">(), dbc::SqlFragment(kTableName)).text);
    m_connection.createStatement()->execute(m_statements.formatStatement(
        dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), table,
        dbc::SqlFragment(m_statements.getStatement(dbc::sqlStatement<"ALARM_RESOLVER_COLUMNS">()).text)));
    // The table stays on the connection for its next user, who must find it empty.
    const dbc::SqlRequest empty = m_statements.formatStatement(dbc::sqlStatement<"TRUNCATE_TABLE">(), table);
    m_connection.createStatement()->execute(empty);
    try
    {
        const std::uint64_t changed = apply(table.name(), changes);
        m_connection.createStatement()->execute(empty);
        return changed;
    }
    catch (...)
    {
        try
        {
            m_connection.createStatement()->execute(empty);
        }
        catch (...)
        {
            // The connection is likely gone with its temporary table; the first error is the one to report.
        }
        throw;
    }
}

std::uint64_t AlarmResolver::apply(const std::string& table, const std::vector<AlarmResolutionInfo>& changes)
{
    dbc::BulkLoadFile file(m_statements, m_configuration);
    file.write(makeAlarmResolutionRowWriter(changes));
    file.loadIntoTable(&m_connection, table, kLoadedColumns);

    auto update = m_connection.prepareStatement(
        m_statements.getStatement(dbc::sqlStatement<"UPDATE_ALARMS_RESOLUTION_FROM_TEMP">()));
    update->setInt32(0, kApplyEveryChange);
    // The count comes back as the procedure's output parameter; its placeholder is bound like any other.
    update->setInt32(1, 0);
    std::uint64_t changed = 0;
    {
        // The call's result set must end before the next statement runs.
        auto rows = update->executeProcedure();
        if (rows && rows->next() && !rows->isNull(0))
            changed = static_cast<std::uint64_t>(rows->getInt32(0));
    }

    if (m_records != nullptr)
    {
        auto read = m_connection.prepareStatement(
            m_statements.getStatement(dbc::sqlStatement<"GET_TEMP_RESOLVED_ALARMS_BATCH">()));
        auto rows = read->executeQuery();
        std::unordered_set<std::int32_t> changedIds;
        if (rows)
        {
            if (const auto count = rows->rowCount())
                changedIds.reserve(static_cast<std::size_t>(*count));
            while (rows->next())
                changedIds.insert(rows->getInt32(0));
        }
        // One record per change that named a changed alarm, in the order of the changes.
        for (const AlarmResolutionInfo& change : changes)
        {
            if (changedIds.count(change.alarmId) == 0)
                continue;
            m_records->emplace_back(change.alarmId, -1, kAlarmObjectType,
                                    change.resolved ? kOperationResolved : kOperationUnresolved, kStatusSuccess,
                                    change.uuid.value_or(m_auditUser), std::nullopt);
        }
    }
    return changed;
}

}  // namespace da
