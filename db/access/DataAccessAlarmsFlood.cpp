// Alarm flood prevention: the stored mutes of kinds of detection and the counts behind the barriers.
#include <algorithm>
#include <bit>
#include <numeric>
#include <string>
#include <vector>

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

// At most this many counts a statement: each is a subquery of its own.
constexpr std::size_t kAlarmsFloodCountsPerStatement = 16;

ESqlStatement alarmsFloodCountStatement(da::AlarmFloodCount::Scope scope)
{
    switch (scope)
    {
    case da::AlarmFloodCount::Scope::KindOnGroup:
        return dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_KIND_ON_GROUP_LEVEL">();
    case da::AlarmFloodCount::Scope::KindOnAll:
        return dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_KIND_ON_GLOBAL_LEVEL">();
    case da::AlarmFloodCount::Scope::Rule:
        break;
    }
    return dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_RULE">();
}

// Binds one count's parameters from `index` on, as its own statement takes them; the next free index.
std::uint32_t alarmsFloodBindCount(dbc::PreparedStatement& prepared, std::uint32_t index,
                                   const da::AlarmFloodCount& count)
{
    if (count.scope == da::AlarmFloodCount::Scope::Rule)
    {
        prepared.setInt32(index, count.ruleId);
        prepared.setInt32(index + 1, count.groupId);
        prepared.setInt64(index + 2, count.periodSeconds);
        return index + 3;
    }
    prepared.setInt32(index, count.kind.alarmType);
    prepared.setInt32(index + 1, count.kind.kindId);
    prepared.setInt64(index + 2, count.kind.kindValue);
    prepared.setWString(index + 3, count.kind.kindText);
    prepared.setWString(index + 4, count.kind.kindText);
    alarmsFloodBindTime(prepared, index + 5, count.since);
    if (count.scope == da::AlarmFloodCount::Scope::KindOnAll)
        return index + 6;
    prepared.setInt32(index + 6, count.kind.groupId);
    return index + 7;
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

std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
DataAccess::getAlarmsMutingDates(const da::AlarmKindInfo& kind, std::int32_t otherGroupId)
{
    using Dates = std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>;
    return retrySqlValue([&](dbc::Connection* connection) -> Dates {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARMS_MUTING_DATES_ON_TWO_SCOPES">()));
        alarmsFloodBindKey(*prepared, kind);
        prepared->setInt32(4, kind.groupId);
        prepared->setInt32(5, otherGroupId);
        auto rows = prepared->executeQuery();
        Dates dates;
        // The key is unique per scope: a row each at most.
        while (rows && rows->next())
        {
            const std::int32_t groupId = rows->getInt32(0);
            const std::optional<utils::TimePoint> until = da::fromUtcTm(rows->getDateTime(1));
            if (groupId == kind.groupId)
                dates.first = until;
            if (groupId == otherGroupId)
                dates.second = until;
        }
        return dates;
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

std::vector<std::uint64_t> DataAccess::getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>& counts)
{
    // Asked by scope, each scope's run in a statement filled up to a power of two with its last count, so
    // that a few prepared texts serve every upload.
    std::vector<std::size_t> order(counts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t left, std::size_t right) { return counts[left].scope < counts[right].scope; });
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::uint64_t> found(counts.size(), 0);
        for (std::size_t begin = 0; begin < order.size(); begin += kAlarmsFloodCountsPerStatement)
        {
            const std::size_t end = std::min(order.size(), begin + kAlarmsFloodCountsPerStatement);
            std::vector<std::size_t> asked;
            for (std::size_t run = begin; run < end;)
            {
                std::size_t runEnd = run + 1;
                while (runEnd < end && counts[order[runEnd]].scope == counts[order[run]].scope)
                    ++runEnd;
                const std::size_t group = std::bit_ceil(runEnd - run);
                for (std::size_t i = 0; i < group; ++i)
                    asked.push_back(order[std::min(run + i, runEnd - 1)]);
                run = runEnd;
            }
            // A row a count, its own statement's text as the subquery, so that each compares and counts
            // as it does alone.
            std::string text;
            for (const std::size_t position : asked)
            {
                if (!text.empty())
                    text += " UNION ALL ";
                const dbc::SqlRequest& count =
                    statements().getStatement(alarmsFloodCountStatement(counts[position].scope));
                text += statements()
                            .formatStatement(dbc::sqlStatement<"GET_ALARMS_FLOOD_COUNT_ROW">(),
                                             dbc::SqlFragment(count.text))
                            .text;
            }
            auto prepared = connection->prepareCachedStatement(
                dbc::SqlRequest(dbc::sqlStatement<"GET_ALARMS_FLOOD_COUNT_ROW">(), std::move(text)));
            std::uint32_t index = 0;
            for (const std::size_t position : asked)
            {
                prepared->setInt64(index++, static_cast<std::int64_t>(position));
                index = alarmsFloodBindCount(*prepared, index, counts[position]);
            }
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
            {
                const std::int64_t position = rows->getInt64(0);
                if (position >= 0 && static_cast<std::size_t>(position) < found.size() && !rows->isNull(1))
                    found[static_cast<std::size_t>(position)] = static_cast<std::uint64_t>(rows->getInt64(1));
            }
        }
        return found;
    });
}

}  // namespace da
