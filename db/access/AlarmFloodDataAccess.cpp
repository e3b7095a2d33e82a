// Alarm flood prevention: the stored mutes of kinds of detection and the counts behind the barriers.
#include "db/access/AlarmFloodDataAccess.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// Binds the four parts that identify a kind to parameters 0 to 3. Statements that use it must have
// these placeholders first and in this order; callers continue at 4. The group is not part of it,
// since not every statement takes one.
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
    // No value means the time cannot be expressed as calendar fields, and the parameter is then
    // set to NULL explicitly.
    const auto fields = da::toUtcTm(time);
    if (fields)
        prepared.setDateTime(index, *fields, dbc::DateTimeKind_DateTime);
    else
        prepared.setNull(index);
}

// Counts of each scope a statement: each is a subquery of its own. An upload's rules up to this many take
// one statement.
constexpr std::size_t kAlarmsFloodCountsPerScope = 8;
// What a place of the statement no count takes asks for: no alarm has this type or this rule.
constexpr std::int32_t kAlarmsFloodNoAlarmType = -1;
// The smallest 32-bit integer, passed as the rule of an unfilled place.
constexpr std::int32_t kAlarmsFloodNoRule = std::numeric_limits<std::int32_t>::min();

// Maps a scope to the statement that counts it. The placeholders of the chosen statement must
// match what alarmsFloodBindCount binds for the same scope, so a change to one needs a change to
// the other.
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
    // A rule count takes three parameters and no point in time, only the length of its period.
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
    // The text is bound a second time because the kind statements have two placeholders for it.
    // Leaving one out would shift every parameter after it.
    prepared.setWString(index + 4, count.kind.kindText);
    alarmsFloodBindTime(prepared, index + 5, count.since);
    // The count over all scopes has no group placeholder. It takes six parameters and the count on
    // a group seven, and the returned index has to reflect that or the next count is bound one
    // place off.
    if (count.scope == da::AlarmFloodCount::Scope::KindOnAll)
        return index + 6;
    prepared.setInt32(index + 6, count.kind.groupId);
    return index + 7;
}

}  // namespace

// Looks up the stored mute of a kind on the group in kind.groupId. Without a row the result is
// empty. The time is not compared with the present here, so a caller has to do that to know
// whether the mute still holds.
std::optional<utils::TimePoint> AlarmFloodDataAccess::getAlarmsMutingDate(const da::AlarmKindInfo& kind)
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

// Looks up the mutes of one kind on two groups with a single query. The first of the pair belongs
// to kind.groupId and the second to otherGroupId; a group without a row leaves its half empty.
std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
AlarmFloodDataAccess::getAlarmsMutingDates(const da::AlarmKindInfo& kind, std::int32_t otherGroupId)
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
            // The rows are told apart by their group and not by their order, as either one can be
            // missing.
            const std::int32_t groupId = rows->getInt32(0);
            const std::optional<utils::TimePoint> until = da::fromUtcTm(rows->getDateTime(1));
            // Two separate tests and no else: if both groups asked for are the same, the single
            // row fills both halves.
            if (groupId == kind.groupId)
                dates.first = until;
            if (groupId == otherGroupId)
                dates.second = until;
        }
        return dates;
    });
}

// Stores a mute for the kind on kind.groupId. True means a row was written, false that the key
// already existed; the existing row keeps its time and is not extended.
bool AlarmFloodDataAccess::insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_ALARMS_MUTING_DATE">()));
        alarmsFloodBindKey(*prepared, kind);
        prepared->setInt32(4, kind.groupId);
        alarmsFloodBindTime(*prepared, 5, mutedUntil);
        // The duplicate is caught inside the lambda, so it leaves as an ordinary false and
        // retrySqlCall does not see it as an error.
        try
        {
            return prepared->executeUpdate() != 0;
        }
        catch (const dbc::SQLException& error)
        {
            // Another upload muted the same kind first: its mute stands.
            if (error.isDuplicateKey())
                return false;
            // Any other error has to reach retrySqlCall, including the refusal of a NULL time.
            throw;
        }
    });
}

// Deletes the outdated mutes of one group and returns the number of rows removed. What counts as
// past is measured against the caller's `now`, which is bound as a parameter.
std::uint64_t AlarmFloodDataAccess::deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::uint64_t {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"DELETE_ALARMS_MUTING_WITH_PAST_DATE">()));
        prepared->setInt32(0, groupId);
        alarmsFloodBindTime(*prepared, 1, now);
        return prepared->executeUpdate();
    });
}

// Counts the alarms of a kind since a time, on its group or on all. It uses the same statements as
// getAlarmsFloodCounts and must bind them in the order of alarmsFloodBindCount.
std::uint64_t AlarmFloodDataAccess::getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                                        utils::TimePoint since)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::uint64_t {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(
            groupLevel ? dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_KIND_ON_GROUP_LEVEL">()
                       : dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_KIND_ON_GLOBAL_LEVEL">()));
        alarmsFloodBindKey(*prepared, kind);
        prepared->setWString(4, kind.kindText);
        alarmsFloodBindTime(*prepared, 5, since);
        // Only the statement on group level has a seventh parameter; the global one ends with the
        // time.
        if (groupLevel)
            prepared->setInt32(6, kind.groupId);
        auto rows = prepared->executeQuery();
        // A count answers one row; none counts nothing.
        if (!rows || !rows->next())
            return 0;
        return static_cast<std::uint64_t>(rows->getInt64(0));
    });
}

// Counts the alarms of a rule on one group. Only the length of the period is passed, so its end is
// not the caller's to choose.
std::uint64_t AlarmFloodDataAccess::getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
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

// Answers many counts with few round trips. The result has one number for each entry of `counts`,
// at the same position, whatever its scope and whichever execution answered it.
std::vector<std::uint64_t> AlarmFloodDataAccess::getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>& counts)
{
    // The counts of each scope, in the order asked.
    constexpr da::AlarmFloodCount::Scope kScopes[] = {da::AlarmFloodCount::Scope::KindOnGroup,
                                                      da::AlarmFloodCount::Scope::Rule,
                                                      da::AlarmFloodCount::Scope::KindOnAll};
    // Indexed by the enum's numeric value, while kScopes only sets the order in the statement. The
    // array is sized from kScopes, so a new scope must be added there too, or its index falls
    // outside.
    std::vector<std::size_t> byScope[std::size(kScopes)];
    for (std::size_t i = 0; i < counts.size(); ++i)
        byScope[static_cast<std::size_t>(counts[i].scope)].push_back(i);
    // The number of executions is set by the fullest scope, rounded up. Ten rule counts and three
    // kind counts on a group give (10 + 7) / 8 = 2 and (3 + 7) / 8 = 1, so the statement runs
    // twice.
    std::size_t statementsNeeded = 0;
    for (const auto& positions : byScope)
        statementsNeeded = std::max(statementsNeeded,
                                    (positions.size() + kAlarmsFloodCountsPerScope - 1) / kAlarmsFloodCountsPerScope);
    // Nothing was asked, so the database is not either.
    if (statementsNeeded == 0)
        return {};

    // One text for every upload: a fixed number of counts of each scope, a row a count, each its own
    // statement's text as the subquery, so that each compares and counts as it does alone. A place no count
    // takes asks for a kind or a rule no alarm has (an empty range of the flood indexes) and answers under
    // no number.
    std::string text;
    // The order of scopes here must be the one in which the parameters are bound below, since
    // placeholders are matched purely by their place in the text.
    for (const auto scope : kScopes)
    {
        const dbc::SqlRequest& count = statements().getStatement(alarmsFloodCountStatement(scope));
        // The scope's count statement is inserted into the row template once, and the finished row
        // is then repeated for each place.
        const std::string row =
            statements()
                .formatStatement(dbc::sqlStatement<"GET_ALARMS_FLOOD_COUNT_ROW">(), dbc::SqlFragment(count.text))
                .text;
        for (std::size_t i = 0; i < kAlarmsFloodCountsPerScope; ++i)
        {
            // Three scopes of eight rows give 24 rows with 23 separators between them.
            if (!text.empty())
                text += " UNION ALL ";
            text += row;
        }
    }
    // The text does not depend on how many counts were asked, so the cached statement can be used
    // again for uploads of any size.
    const dbc::SqlRequest request(dbc::sqlStatement<"GET_ALARMS_FLOOD_COUNT_ROW">(), std::move(text));

    return retrySqlValue([&](dbc::Connection* connection) {
        // Created inside the lambda, so each run of it starts from zeros. A count that gets no
        // row, or a null, stays 0.
        std::vector<std::uint64_t> found(counts.size(), 0);
        auto prepared = connection->prepareCachedStatement(request);
        for (std::size_t statement = 0; statement < statementsNeeded; ++statement)
        {
            // Runs on through all scopes of one execution. With its position, a count takes 8
            // parameters on a group, 4 for a rule and 7 on all scopes, so the rule rows start at
            // 64, the rows for all scopes at 96, and the total is 152.
            std::uint32_t index = 0;
            for (const auto scope : kScopes)
            {
                const std::vector<std::size_t>& positions = byScope[static_cast<std::size_t>(scope)];
                for (std::size_t i = 0; i < kAlarmsFloodCountsPerScope; ++i)
                {
                    // Execution 0 takes entries 0 to 7 of each scope and execution 1 takes 8 to
                    // 15. A scope that has run out gets fillers while the others continue.
                    const std::size_t at = statement * kAlarmsFloodCountsPerScope + i;
                    if (at < positions.size())
                    {
                        const std::size_t position = positions[at];
                        // The position in `counts` travels with the row and comes back in column
                        // 0. This ties an answer to its question without relying on the order of
                        // the rows.
                        prepared->setInt64(index++, static_cast<std::int64_t>(position));
                        index = alarmsFloodBindCount(*prepared, index, counts[position]);
                        continue;
                    }
                    // Unused places must be bound as well, or they could repeat the values of the
                    // previous execution. Type and rule are both set whatever the scope;
                    // alarmsFloodBindCount takes the one that applies.
                    da::AlarmFloodCount none;
                    none.scope = scope;
                    none.kind.alarmType = kAlarmsFloodNoAlarmType;
                    none.ruleId = kAlarmsFloodNoRule;
                    // Marks the row as a filler, which the reading loop drops because it is
                    // negative.
                    prepared->setInt64(index++, -1);
                    index = alarmsFloodBindCount(*prepared, index, none);
                }
            }
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
            {
                const std::int64_t position = rows->getInt64(0);
                // The sign is tested before the cast, as -1 converted to size_t would be a huge
                // number. The upper bound keeps the write inside the result.
                if (position >= 0 && static_cast<std::size_t>(position) < found.size() && !rows->isNull(1))
                    found[static_cast<std::size_t>(position)] = static_cast<std::uint64_t>(rows->getInt64(1));
            }
        }
        return found;
    });
}

}  // namespace da

// Alarm flood prevention: rule families, silent rules and the bodies of enabled exclusions.
namespace da
{

// An unknown rule gives an empty result, which keeps it distinct from any family number.
std::optional<std::int32_t> AlarmFloodDataAccess::getRuleFamilyIdFromRuleId(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_BY_RULE_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

std::vector<std::int32_t> AlarmFloodDataAccess::getSilentRuleIds()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int32_t> ruleIds;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_IDS_BY_IS_SILENT">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            ruleIds.push_back(rows->getInt32(0));
        return ruleIds;
    });
}

// Returns a pair of numbers for each row found, not one for each UUID. The entries follow the
// order of the database and must not be matched to `ruleGuids` by index.
std::vector<sql_common::RuleIds>
AlarmFloodDataAccess::getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids)
{
    // An empty list would leave the statement's fragment blank, so the answer is given without a
    // query.
    if (ruleGuids.empty())
        return {};
    // The UUIDs are written as hexadecimal literals of their bytes: no text of theirs reaches the SQL.
    std::string list;
    for (const auto& guid : ruleGuids)
    {
        // The list is still empty only before the first literal, so a comma precedes each later
        // one: 0x..,0x.. with 32 digits each.
        fmt::format_to(std::back_inserter(list), "{}0x", list.empty() ? "" : ",");
        // Two digits for each byte, padded with zero: 10 becomes 0A. Without the padding the
        // literal would lose a digit and stand for other bytes.
        for (std::uint8_t byte : guid)
            fmt::format_to(std::back_inserter(list), "{:02X}", byte);
    }
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<sql_common::RuleIds> ruleIds;
        // Run as a plain statement, since the values are part of the text and the text changes
        // with each list.
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_RULE_IDS_BY_UUIDS">(), dbc::SqlFragment(list)));
        while (rows && rows->next())
            ruleIds.push_back(sql_common::RuleIds{rows->getInt32(0), rows->getInt32(1)});
        return ruleIds;
    });
}

// Returns the number in column 0 with the body in column 1. The body is handed on as stored,
// without being parsed or checked here.
std::vector<std::pair<std::int32_t, std::string>> AlarmFloodDataAccess::getEnabledExclusionsBody()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::pair<std::int32_t, std::string>> bodies;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_ENABLED_EXCLUSIONS_BODY">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            bodies.emplace_back(rows->getInt32(0), rows->getString(1));
        return bodies;
    });
}

// An empty result does not tell an exclusion without rule families from one that does not exist.
std::vector<std::int32_t> AlarmFloodDataAccess::getExclusionRuleFamilyIds(std::int32_t exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int32_t> ruleFamilyIds;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_RULE_FAMILY_IDS">()));
        prepared->setInt32(0, exclusionId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            ruleFamilyIds.push_back(rows->getInt32(0));
        return ruleFamilyIds;
    });
}

}  // namespace da
