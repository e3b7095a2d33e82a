// The values the alarms of one rule offer for an automatic exclusion of that rule, over a window back
// from now or over a fixed period.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/EDbmsType.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AlarmExclusionProperties.h"
#include "db/access/AlarmExclusionPropertiesDataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DigestColumn.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// The operation types whose alarms carry more than the processes.
constexpr std::uint8_t kModuleLoadOperation = 13;
// Each of these types is handled in two switches, in exclusionPropertiesStatement and in
// exclusionPropertiesReadRows. A type added to one must be added to the other, or the columns of
// one statement are read by the layout of another.
constexpr std::uint8_t kWmiQueryOperation = 27;
constexpr std::uint8_t kProcessOpenOperation = 28;

// How a column is read and turned into text. The kinds differ in what null and unusable content
// become, see exclusionPropertiesValue.
enum class ColumnKind
{
    Text,
    Path,
    Sha1,
    Sha256,
    Int,
    Bool,
};

// One column after the alarm id, and the position of the value it fills.
struct ColumnTarget
{
    ColumnKind kind;
    // Index into AlarmExclusionProperties::values. It is used without a range check, so it must
    // stay below kValueCount.
    std::size_t value;
};

// Columns 1 to 10, the alarm's own process.
constexpr std::array<ColumnTarget, 10> kCommonColumns{{{ColumnKind::Text, 0},
                                                       {ColumnKind::Path, 1},
                                                       {ColumnKind::Text, 3},
                                                       {ColumnKind::Text, 4},
                                                       {ColumnKind::Sha1, 5},
                                                       {ColumnKind::Sha256, 6},
                                                       {ColumnKind::Int, 8},
                                                       {ColumnKind::Int, 9},
                                                       {ColumnKind::Text, 10},
                                                       {ColumnKind::Bool, 7}}};

// Columns 11 on, per kind of operation.
constexpr std::array<ColumnTarget, 9> kGeneralColumns{{{ColumnKind::Text, 11},
                                                       {ColumnKind::Path, 12},
                                                       {ColumnKind::Text, 14},
                                                       {ColumnKind::Text, 15},
                                                       {ColumnKind::Sha1, 16},
                                                       {ColumnKind::Sha256, 17},
                                                       {ColumnKind::Bool, 18},
                                                       {ColumnKind::Text, 2},
                                                       {ColumnKind::Text, 13}}};
// Eleven columns, 11 to 21. The entries follow the column order of the statement and not the
// positions: column 20 fills position 23 and column 21 fills position 2.
constexpr std::array<ColumnTarget, 11> kWmiColumns{{{ColumnKind::Text, 19},
                                                    {ColumnKind::Text, 20},
                                                    {ColumnKind::Text, 21},
                                                    {ColumnKind::Path, 22},
                                                    {ColumnKind::Text, 24},
                                                    {ColumnKind::Text, 25},
                                                    {ColumnKind::Sha1, 26},
                                                    {ColumnKind::Sha256, 27},
                                                    {ColumnKind::Bool, 28},
                                                    {ColumnKind::Text, 23},
                                                    {ColumnKind::Text, 2}}};
// Ten columns, 11 to 20: positions 29 to 37 and, last, position 2. That one belongs to the alarm's
// own process, but kCommonColumns leaves it out, so each of the tables per kind of operation has
// to supply it.
constexpr std::array<ColumnTarget, 10> kOpenProcessColumns{{{ColumnKind::Text, 29},
                                                            {ColumnKind::Text, 30},
                                                            {ColumnKind::Path, 31},
                                                            {ColumnKind::Text, 33},
                                                            {ColumnKind::Text, 34},
                                                            {ColumnKind::Sha1, 35},
                                                            {ColumnKind::Sha256, 36},
                                                            {ColumnKind::Bool, 37},
                                                            {ColumnKind::Text, 32},
                                                            {ColumnKind::Text, 2}}};
// Ten columns, 11 to 20: positions 38 to 46 in ascending order, then position 2 of the alarm's own
// process.
constexpr std::array<ColumnTarget, 10> kModuleColumns{{{ColumnKind::Text, 38},
                                                       {ColumnKind::Path, 39},
                                                       {ColumnKind::Text, 40},
                                                       {ColumnKind::Text, 41},
                                                       {ColumnKind::Sha1, 42},
                                                       {ColumnKind::Sha256, 43},
                                                       {ColumnKind::Text, 44},
                                                       {ColumnKind::Text, 45},
                                                       {ColumnKind::Text, 46},
                                                       {ColumnKind::Text, 2}}};

// Turns one column of the current row into text. For Text, Path and Int a null becomes the empty
// string, the same as a position that was never filled. An Int of zero becomes "0" and so stays
// distinct from null, while a Bool does not keep that difference.
std::string exclusionPropertiesValue(dbc::ResultSet& rows, std::uint32_t column, ColumnKind kind)
{
    switch (kind)
    {
    // The template argument is the digest's length in bytes: 20 for SHA-1 here, 32 for SHA-256
    // below.
    case ColumnKind::Sha1:
        return da::readDigestColumnHex<20>(rows, column);
    case ColumnKind::Sha256:
        return da::readDigestColumnHex<32>(rows, column);
    case ColumnKind::Int:
        return rows.isNull(column) ? std::string() : std::to_string(rows.getInt32(column));
    case ColumnKind::Bool:
        // The && binds tighter than the conditional, so null and false both give "0" and only a
        // stored true gives "1". A Bool position that is read is therefore never empty.
        return !rows.isNull(column) && rows.getBool(column) ? "1" : "0";
    case ColumnKind::Path: {
        // A path that is not UTF-8 is no value to compare with.
        std::string text = rows.isNull(column) ? std::string() : rows.getString(column);
        return utils::isValidUtf8(text) ? text : std::string();
    }
    // Plain text leaves the switch for the return below it. Unlike a path it is passed on without
    // a UTF-8 check.
    case ColumnKind::Text:
        break;
    }
    return rows.isNull(column) ? std::string() : rows.getString(column);
}

// Reads consecutive columns starting at `first`, one for each table entry, and stores each at the
// position its entry names. With kWmiColumns and first 11, entry 3 is read from column 14 as a
// path and lands in position 22. Count is deduced from the array, so a table can grow without a
// change here.
template <std::size_t Count>
void exclusionPropertiesRead(dbc::ResultSet& rows, std::uint32_t first, const std::array<ColumnTarget, Count>& columns,
                             da::AlarmExclusionProperties& record)
{
    for (std::size_t i = 0; i < Count; ++i)
        record.values[columns[i].value] =
            exclusionPropertiesValue(rows, first + static_cast<std::uint32_t>(i), columns[i].kind);
}

// Appends one record for each remaining row. The rows must come from the statement that
// exclusionPropertiesStatement picks for the same operation type, because columns are addressed by
// number alone.
void exclusionPropertiesReadRows(dbc::ResultSet& rows, std::uint8_t operationType,
                                 std::vector<da::AlarmExclusionProperties>& out)
{
    while (rows.next())
    {
        // A fresh record for each row, so positions the tables do not name stay empty and carry
        // nothing over from the row before.
        da::AlarmExclusionProperties record;
        record.alarmId = rows.getInt64(0);
        exclusionPropertiesRead(rows, 1, kCommonColumns, record);
        switch (operationType)
        {
        case kModuleLoadOperation:
            exclusionPropertiesRead(rows, 11, kModuleColumns, record);
            break;
        case kWmiQueryOperation:
            exclusionPropertiesRead(rows, 11, kWmiColumns, record);
            break;
        case kProcessOpenOperation:
            exclusionPropertiesRead(rows, 11, kOpenProcessColumns, record);
            break;
        // Every other operation type has the general layout, matching the default of
        // exclusionPropertiesStatement.
        default:
            exclusionPropertiesRead(rows, 11, kGeneralColumns, record);
            break;
        }
        out.push_back(std::move(record));
    }
}

// Picks the statement whose result columns match the table exclusionPropertiesReadRows uses for
// the same type. Callers complete its text with a condition and a sample limit.
ESqlStatement exclusionPropertiesStatement(std::uint8_t operationType)
{
    switch (operationType)
    {
    case kModuleLoadOperation:
        return dbc::sqlStatement<"GET_DLL_LOAD_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">();
    case kWmiQueryOperation:
        return dbc::sqlStatement<"GET_WMI_QUERY_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">();
    case kProcessOpenOperation:
        return dbc::sqlStatement<"GET_OPEN_PROCESS_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">();
    default:
        return dbc::sqlStatement<"GET_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">();
    }
}

// Builds the restriction to the given groups, for instance " AND alarms.client_id IN(3,7)" for 3
// and 7. The leading space is needed because the text is appended directly to a condition. An
// empty list adds nothing, which means all groups and not none. Only integers are written into the
// SQL.
std::string exclusionPropertiesGroupFilter(const std::vector<std::int32_t>& groupIds)
{
    return groupIds.empty() ? std::string() : fmt::format(" AND alarms.client_id IN({})", fmt::join(groupIds, ","));
}

}  // namespace

// Reads the alarms later than `window` before the database server's present UTC time. With a
// window of 3600 seconds at 12:00:00 that is everything after 11:00:00, the edge itself excluded.
bool AlarmExclusionPropertiesDataAccess::getAlarmExclusionPropertiesForGivenDurationAndGroups(
    std::uint8_t operationType, std::int32_t ruleId, std::chrono::seconds window, std::int32_t sampleLimit,
    const std::vector<std::int32_t>& groupIds, std::vector<da::AlarmExclusionProperties>* properties)
{
    std::string condition = "alarms.rule_id = ? AND alarms.alarm_time > ";
    // The subtraction of seconds is written differently in each dialect. Both forms take the
    // window as a positive number in a single placeholder, so the binding below is the same for
    // both.
    switch (statements().getDbmsType())
    {
    case dbc::EDbmsType_MySQL:
        condition += "DATE_SUB(UTC_TIMESTAMP(), INTERVAL ? SECOND)";
        break;
    case dbc::EDbmsType_MicrosoftSQL:
        condition += "DATEADD(SECOND, -?, SYSUTCDATETIME())";
        break;
    default:
        break;
    }
    // Must come after the time expression, since it continues the condition with AND. It brings no
    // placeholders, so the parameter numbers do not depend on the groups.
    condition += exclusionPropertiesGroupFilter(groupIds);
    const ESqlStatement statement = exclusionPropertiesStatement(operationType);
    const dbc::SqlRequest request =
        statements().formatStatement(statement, dbc::SqlFragment(std::move(condition)), sampleLimit);
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(request);
        prepared->setInt32(0, ruleId);
        prepared->setInt64(1, static_cast<std::int64_t>(window.count()));
        auto rows = prepared->executeQuery();
        if (rows)
        {
            // Only saves reallocations: an unknown row count is taken as 0 and the vector then
            // grows as rows arrive. The present size is added because the records are appended to
            // what the caller already holds.
            properties->reserve(properties->size() + static_cast<std::size_t>(rows->rowCount().value_or(0)));
            exclusionPropertiesReadRows(*rows, operationType, *properties);
        }
        // True when the vector holds anything at the end, so it speaks for this query alone only
        // if the vector came in empty.
        return !properties->empty();
    });
}

// Same statements and row layout as the variant with a window, but the caller sets both ends of
// the period. BETWEEN includes both, so an alarm exactly at `from` or `to` is counted in.
bool AlarmExclusionPropertiesDataAccess::getAlarmExclusionPropertiesForGivenPeriodAndGroups(
    std::uint8_t operationType, std::int32_t ruleId, utils::TimePoint from, utils::TimePoint to,
    std::int32_t sampleLimit, const std::vector<std::int32_t>& groupIds,
    std::vector<da::AlarmExclusionProperties>* properties)
{
    std::string condition = "alarms.rule_id = ? AND (alarms.alarm_time BETWEEN ? AND ?)";
    condition += exclusionPropertiesGroupFilter(groupIds);
    const ESqlStatement statement = exclusionPropertiesStatement(operationType);
    const dbc::SqlRequest request =
        statements().formatStatement(statement, dbc::SqlFragment(std::move(condition)), sampleLimit);
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(request);
        prepared->setInt32(0, ruleId);
        // A time outside the calendar matches nothing as NULL.
        std::uint32_t index = 1;
        // Parameter 0 is the rule, so `from` goes to 1 and `to` to 2, in the order BETWEEN
        // expects. Swapped ends would match no alarm.
        for (const utils::TimePoint time : {from, to})
            da::bindUtcTimeOrNull(*prepared, index++, time);
        auto rows = prepared->executeQuery();
        if (rows)
        {
            properties->reserve(properties->size() + static_cast<std::size_t>(rows->rowCount().value_or(0)));
            exclusionPropertiesReadRows(*rows, operationType, *properties);
        }
        return !properties->empty();
    });
}

}  // namespace da
