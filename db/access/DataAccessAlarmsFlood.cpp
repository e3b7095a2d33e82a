// Alarm flood prevention: the stored mutes of kinds of detection and the counts behind the barriers.
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/DataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

void alarmsFloodBindKey(dbc::PreparedStatement& prepared, const da::AlarmKindInfo& kind)
{
    prepared.setInt32(0, kind.alarmType);
    prepared.setInt32(1, kind.kindId);
    prepared.setInt64(2, kind.kindValue);
    prepared.setWString(3, kind.kindText);
}

// A time before 1970 has no date-time form: NULL then, never a value left from an earlier use of the
// cached statement. NULL matches no stored row and breaks the NOT NULL of an insert.
void alarmsFloodBindTime(dbc::PreparedStatement& prepared, std::uint32_t index, utils::TimePoint time)
{
    const auto fields = da::toUtcTm(time);
    if (fields)
        prepared.setDateTime(index, *fields, dbc::DateTimeKind_DateTime);
    else
        prepared.setNull(index);
}

}  // namespace

std::optional<utils::TimePoint> DataAccess::getAlarmsMutingDate(const da::AlarmKindInfo& kind)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<utils::TimePoint> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARMS_MUTING_DATE">()));
        alarmsFloodBindKey(*prepared, kind);
        prepared->setInt32(4, kind.groupId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return da::fromUtcTm(rows->getDateTime(0));
    });
}

bool DataAccess::insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_ALARMS_MUTING_DATE">()));
        alarmsFloodBindKey(*prepared, kind);
        prepared->setInt32(4, kind.groupId);
        alarmsFloodBindTime(*prepared, 5, mutedUntil);
        try
        {
            return prepared->executeUpdate() != 0;
        }
        catch (const dbc::SQLException& error)
        {
            // Another upload muted the same kind first: its mute stands.
            if (error.isDuplicateKey())
                return false;
            throw;
        }
    });
}

std::uint64_t DataAccess::deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::uint64_t {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"DELETE_ALARMS_MUTING_WITH_PAST_DATE">()));
        prepared->setInt32(0, groupId);
        alarmsFloodBindTime(*prepared, 1, now);
        return prepared->executeUpdate();
    });
}

std::uint64_t DataAccess::getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                              utils::TimePoint since)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::uint64_t {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(
            groupLevel ? dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_KIND_ON_GROUP_LEVEL">()
                       : dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_KIND_ON_GLOBAL_LEVEL">()));
        alarmsFloodBindKey(*prepared, kind);
        prepared->setWString(4, kind.kindText);
        alarmsFloodBindTime(*prepared, 5, since);
        if (groupLevel)
            prepared->setInt32(6, kind.groupId);
        auto rows = prepared->executeQuery();
        // A count answers one row; none counts nothing.
        if (!rows || !rows->next())
            return 0;
        return static_cast<std::uint64_t>(rows->getInt64(0));
    });
}

std::uint64_t DataAccess::getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                              std::int64_t periodSeconds)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::uint64_t {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_RULE">()));
        prepared->setInt32(0, ruleId);
        prepared->setInt32(1, groupId);
        prepared->setInt64(2, periodSeconds);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return 0;
        return static_cast<std::uint64_t>(rows->getInt64(0));
    });
}

}  // namespace da
