// Incidents that rule actions raise: creating them, raising their severity, and what the writer reads to
// decide whether a report joins an incident that exists already.
#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentGraphDataAccess.h"
#include "db/access/IncidentGraphRows.h"
#include "db/access/IncidentStatementHelpers.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{
namespace incident_writes
{

constexpr auto kIncident = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);
constexpr std::size_t kNameUnits = 512;

std::int64_t wholeSeconds(utils::Ticks window)
{
    return window.count() / utils::kTicksPerSecond;
}

}  // namespace incident_writes
}  // namespace

std::optional<std::int32_t> IncidentGraphDataAccess::insertNewIncidentFromRuleAction(
    const std::u16string& name, const std::string& description, const std::string& recommendedActions,
    std::int32_t severity, utils::TimePoint creationTime, const da::AuditActor* actor, std::int32_t accessGroup)
{
    using namespace incident_writes;
    std::optional<std::int32_t> incidentId;
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        auto insert = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_NEW_INCIDENT_FROM_RULE_ACTION">()));
        insert->setWString(0, da::cutUtf16View(name, kNameUnits));
        insert->setString(1, description);
        // A rule action gives its recommended actions as text only: no recommendation to point at.
        std::uint32_t index = 2;
        da::bindNameAndOptionalUuid({recommendedActions, {}}, index, *insert);
        insert->setInt32(index, severity);
        if (actor && actor->user)
            insert->setBytes(5, actor->user->data, actor->user->size());
        else
            insert->setNullBinary(5);
        da::bindUtcTimeOrNull(*insert, 6, creationTime);
        insert->setInt32(7, accessGroup);
        insert->executeUpdate();
        std::uint32_t id = 0;
        const bool obtained = connection->lastInsertId32(id) && id > 0;
        incidentId.reset();
        if (obtained)
            incidentId = static_cast<std::int32_t>(id);
        if (actor)
            records->emplace_back(obtained ? static_cast<std::int64_t>(id) : std::int64_t{-1}, kIncident,
                                  static_cast<std::int32_t>(ah::ActionHistoryOperation::Created), obtained ? 0 : 2,
                                  actor->user, std::nullopt);
        return obtained;
    };
    const bool stored = retrySqlCallWithAudit(work, da::markWrittenOf(actor));
    // Without its audit record the incident was undone: its id names nothing.
    if (!stored)
        return std::nullopt;
    return incidentId;
}

std::optional<da::IncidentSummary> IncidentGraphDataAccess::getIncidentSummary(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::IncidentSummary> {
        auto query =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_SUMMARY">()));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::IncidentSummary incident;
        incident.id = rows->getInt32(0);
        incident.severity = rows->getInt32(1);
        incident.alarmsCount = static_cast<std::uint64_t>(rows->getInt64(2));
        return incident;
    });
}

std::optional<da::AlarmInfoForIncidentWriter> IncidentGraphDataAccess::getAlarmInfoForIncident(std::int32_t alarmId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::AlarmInfoForIncidentWriter> {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARM_INFO_FOR_INCIDENT_WRITER">()));
        query->setInt32(0, alarmId);
        auto rows = query->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::AlarmInfoForIncidentWriter info;
        info.alarmId = rows->getInt32(0);
        // The stored times are UTC: read back with the UTC conversion, never the local one.
        info.time = da::fromUtcTm(rows->getDateTime(1)).value_or(utils::TimePoint{});
        info.computer.id = rows->getInt32(2);
        info.severityScore = rows->getInt32(3);
        info.uuid = boost::uuids::uuid{};
        if (!rows->isNull(4))
            rows->getBytes(4, info.uuid.data, info.uuid.size());
        return info;
    });
}

std::optional<std::string> IncidentGraphDataAccess::getRuleExplanation(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_EXPLANATION_BY_RULE_ID">()));
        query->setInt32(0, ruleId);
        auto rows = query->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

namespace
{
namespace incident_writes
{

// The first column of the first row; none without a row.
std::optional<std::int32_t> readIncidentId(dbc::PreparedStatement& query)
{
    auto rows = query.executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    return rows->getInt32(0);
}

}  // namespace incident_writes
}  // namespace

std::optional<std::int32_t> IncidentGraphDataAccess::getLastReportedIncidentIdForComputer(std::int32_t computerId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_LAST_REPORTED_INCIDENT_ID_FOR_COMPUTER">()));
        query->setInt32(0, computerId);
        return incident_writes::readIncidentId(*query);
    });
}

std::optional<std::int32_t> IncidentGraphDataAccess::getLastReportedIncidentIdInLastXSeconds(std::int32_t groupId,
                                                                                             utils::TimePoint reference,
                                                                                             utils::Ticks window)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_LAST_REPORTED_INCIDENT_ID_IN_LAST_X_SECONDS">()));
        query->setInt32(0, groupId);
        da::bindUtcTimeOrNull(*query, 1, reference);
        query->setInt64(2, incident_writes::wholeSeconds(window));
        return incident_writes::readIncidentId(*query);
    });
}

std::optional<std::int32_t> IncidentGraphDataAccess::getLastReportedIncidentIdInLastXSecondsForComputer(
    std::int32_t computerId, utils::TimePoint reference, utils::Ticks window)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(statements().getStatement(
            dbc::sqlStatement<"GET_LAST_REPORTED_INCIDENT_ID_IN_LAST_X_SECONDS_FOR_COMPUTER">()));
        query->setInt32(0, computerId);
        da::bindUtcTimeOrNull(*query, 1, reference);
        query->setInt64(2, incident_writes::wholeSeconds(window));
        return incident_writes::readIncidentId(*query);
    });
}

}  // namespace da
