// The alarm questions of the web console's dashboards and of other back-end parts: detections per day,
// resolved against unresolved alarms, and single facts of one alarm.
#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/reporting/IReporting.h"
#include "common/utils/RuleText.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/access/AlarmDashboardsDataAccess.h"
#include "db/access/CallTempTable.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Passed to CallTempTable, whose table() gives the identifier for the inserts.
// PROC_RESOLVED_UNRESOLVED_ALARMS is fetched without a table argument, so a name changed here does
// not reach that statement's text.
constexpr const char* kSubgroupsTable = "subgroups";
// The key makes the insert fail on a repeated id, which is why fillSubgroups removes duplicates
// first.
constexpr const char* kSubgroupsColumns = "groupId INT PRIMARY KEY";
constexpr const char* kResolvedUnresolvedTable = "res_unres_alarms";
// SQL Server accepts at most 1000 rows in the VALUES list of one INSERT, so a larger batch would
// be rejected there.
constexpr std::size_t kIdsPerInsert = 1000;

// Writes the distinct group ids in batches: 2500 ids become three statements of 1000, 1000 and 500
// rows. An empty list executes nothing.
void fillSubgroups(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                   const dbc::SqlIdentifier& table, const std::vector<std::shared_ptr<groups::INode>>& nodes)
{
    // A group named twice counts once (the id is the table's key).
    std::set<int> unique;
    // Nodes are dereferenced unchecked, so the list must not hold null pointers.
    for (const auto& node : nodes)
        unique.insert(node->getId());
    const std::vector<int> ids(unique.begin(), unique.end());
    // The text keeps a placeholder for the rows. It is fetched once and filled anew for each
    // batch.
    const dbc::SqlRequest insert = statements.formatInsertValues(table);
    auto statement = connection.createStatement();
    for (std::size_t begin = 0; begin < ids.size(); begin += kIdsPerInsert)
    {
        // The cap keeps the last batch inside the vector: with 2500 ids and begin at 2000, end is
        // 2500, not 3000.
        const std::size_t end = std::min(ids.size(), begin + kIdsPerInsert);
        // Ids are the server's own numbers, never outside text.
        std::string values;
        // The comma depends on begin, not on zero, because each batch starts a new list. Ids 5, 7
        // and 9 give "(5),(7),(9)".
        for (std::size_t i = begin; i < end; ++i)
            fmt::format_to(std::back_inserter(values), "{}({})", i == begin ? "" : ",", ids[i]);
        statement->executeUpdate(dbc::SqlRequest(insert.statementId, fmt::format(fmt::runtime(insert.text), values)));
    }
}

// The rules' names of a malicious target, trimmed and compared without case.
std::optional<da::AlarmMaliciousTarget> parseMaliciousTarget(std::u16string text)
{
    // The position in this array is cast to the enum, so the order must match
    // AlarmMaliciousTarget: "module" is at index 2, which is Module. Entries must be lower case,
    // as the text is lowered before the comparison.
    static constexpr std::array<std::u16string_view, 4> kNames{u"current", u"parent", u"module", u"none"};
    utils::trimAttributeText(text);
    utils::toLowerInPlace(text);
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (text == kNames[i])
            return static_cast<da::AlarmMaliciousTarget>(i);
    // Unknown text gives no value, which differs from the None that the text "none" yields.
    return std::nullopt;
}

}  // namespace

// Merges the counted rows into the requested days, so a day without a row still appears with count
// 0. The map's first entry only supplies the start of the range; each later entry is one reported
// day, so four entries give three results. Rows carry a zero-based day index and must arrive in
// ascending order without repeats, because a row whose index has been passed never matches and
// holds back the rows behind it.
std::vector<da::DailyObjects>
AlarmDashboardsDataAccess::getAlarmsTimeline(const std::map<std::string, std::string>& days, da::AlarmTimelineType type)
{
    if (days.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_ALARMS_TIMELINE">()));
        // The bounds are the values of the first and last entries in key order, so the keys must
        // sort in the order of time.
        prepared->setString(0, days.begin()->second);
        prepared->setString(1, days.rbegin()->second);
        auto rows = prepared->executeQuery();
        bool haveRow = rows && rows->next();
        // The index -1 matches no position, so once the rows run out the remaining days get 0.
        std::int64_t dayIndex = haveRow ? rows->getInt64(0) : -1;
        std::vector<da::DailyObjects> read;
        std::int64_t position = 0;
        // Position 0 belongs to the second entry. With keys a, b, c, d and rows for indexes 0 and
        // 2, b and d get counts and c gets 0.
        for (auto day = std::next(days.begin()); day != days.end(); ++day, ++position)
        {
            std::int64_t count = 0;
            if (haveRow && position == dayIndex)
            {
                // The type doubles as the column index, so it is checked before use. For other
                // values the row is still consumed and the count stays 0.
                if (type == 1 || type == 2)
                    count = rows->getInt64(static_cast<std::uint32_t>(type));
                haveRow = rows->next();
                dayIndex = haveRow ? rows->getInt64(0) : -1;
            }
            read.push_back(da::DailyObjects{count, day->first});
        }
        return read;
    });
}

// Works through two temporary tables on one connection: the group ids go into the first, a stored
// statement fills the second with counts, and those are read back. Both tables are created inside
// the lambda, so a repeated run starts with fresh ones. Without groups it returns before touching
// the database.
std::vector<da::ResolvedUnresolvedAlarms>
AlarmDashboardsDataAccess::getResolvedUnresolvedAlarms(const std::string& periodStart,
                                                       const std::vector<std::shared_ptr<groups::INode>>& groups)
{
    if (groups.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        const da::CallTempTable subgroups(reporting(), *connection, statements(), kSubgroupsTable, kSubgroupsColumns);
        fillSubgroups(*connection, statements(), subgroups.table(), groups);
        // Must exist before the fill statement runs. It stays in scope until the rows have been
        // read.
        const da::CallTempTable counts(
            reporting(), *connection, statements(), kResolvedUnresolvedTable,
            statements().getStatement(dbc::sqlStatement<"RESOLVED_UNRESOLVED_ALARMS_COLUMNS">()).text);
        auto fill = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"PROC_RESOLVED_UNRESOLVED_ALARMS">()));
        fill->setString(0, periodStart);
        fill->executeUpdate();
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_RESOLVED_UNRESOLVED_ALARMS">(), counts.table()));
        std::vector<da::ResolvedUnresolvedAlarms> read;
        // The struct is filled by position from columns 0, 1 and 2: resolved, unresolved,
        // computers. Reordering its members would swap the counts without a compile error.
        while (rows && rows->next())
            read.push_back(da::ResolvedUnresolvedAlarms{static_cast<std::int32_t>(rows->getUInt32(0)),
                                                        static_cast<std::int32_t>(rows->getUInt32(1)),
                                                        static_cast<std::int32_t>(rows->getUInt32(2))});
        return read;
    });
}

// An empty result means that the query returned no row for the alarm; ids of 0 are passed on as
// they are.
std::optional<da::AlarmGroupAndProcess> AlarmDashboardsDataAccess::getGroupAndProcessForAlarm(std::int32_t alarmId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::AlarmGroupAndProcess> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_AND_PROCESS_FOR_ALARM">()));
        prepared->setInt32(0, alarmId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return da::AlarmGroupAndProcess{rows->getInt32(0), rows->getInt64(1)};
    });
}

// Alarms without a row, with NULL or with an unknown name are left out of the map, so callers must
// treat a missing key differently from None.
std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>
AlarmDashboardsDataAccess::getAlarmsMaliciousTarget(const std::vector<std::int32_t>& alarmIds)
{
    if (alarmIds.empty())
        return {};
    // The ids are numbers written by the server, never outside text.
    const std::string ids = fmt::format("{}", fmt::join(alarmIds, ","));
    return retrySqlValue([&](dbc::Connection* connection) {
        std::unordered_map<std::int32_t, da::AlarmMaliciousTarget> targets;
        // The ids become part of the statement text, for example "4,9", so a different list, or
        // the same ids in another order, is a different text to the statement cache.
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_ALARMS_MALICIOUS_TARGET">(), dbc::SqlFragment(ids)));
        targets.reserve(alarmIds.size());
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            if (rows->isNull(1))
                continue;
            // emplace keeps the first target if an alarm id comes back twice.
            if (const auto target = parseMaliciousTarget(rows->getWString(1)))
                targets.emplace(rows->getInt32(0), *target);
        }
        return targets;
    });
}

// Has three outcomes: no value when no row is found, otherwise the stored flag. Testing only the
// optional would take a non-primary alarm for a primary one.
std::optional<bool> AlarmDashboardsDataAccess::isAlarmPrimary(std::int32_t alarmId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<bool> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"IS_ALARM_PRIMARY">()));
        prepared->setInt32(0, alarmId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getBool(0);
    });
}

// No value means no row was found, so callers can tell that case from an empty command line.
std::optional<std::string> AlarmDashboardsDataAccess::getAlarmParentProcessCommandLine(std::int32_t alarmId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARM_PARENT_PROCESS_CMDLINE">()));
        prepared->setInt32(0, alarmId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

}  // namespace da
