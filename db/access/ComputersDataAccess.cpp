// Computers and stored events: the detail of one computer, its network adapters, the lookups that map
// detections, processes and UUIDs to computer nodes, node names, and the stored events' statistics.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/MacAddressText.h"
#include "db/Connection.h"
#include "db/EDbmsType.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/access/CallTempTable.h"
#include "db/access/ComputersDataAccess.h"
#include "db/access/LocalizedName.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// The object type under which computers' tags are filed.
constexpr int kComputerObjectType = 3;
// The tables that confine the dashboard's buckets to the groups asked; "subgroups" is the name every
// group-scoped statement joins.
constexpr const char* kComputerSubgroupsTable = "subgroups";
constexpr const char* kComputerSubgroupsColumns = "groupId INT PRIMARY KEY";
constexpr const char* kThresholdsTable = "eventsthresholds";

// A date-time column as broken-down UTC; NULL stays all-zero (a year field of 0 is unset).
std::tm readOptionalDateTime(dbc::ResultSet& rows, std::uint32_t index)
{
    return rows.isNull(index) ? std::tm{} : rows.getDateTime(index);
}

// NULL and an empty string look the same to the caller afterwards.
std::string readOptionalString(dbc::ResultSet& rows, std::uint32_t index)
{
    return rows.isNull(index) ? std::string() : rows.getString(index);
}

// The alarm level of a computer's unresolved detections as the score its status is derived from.
std::int32_t statusScoreOfLevel(std::int64_t level)
{
    // Each score lies inside one band of statusOfScore: level 1 gives 20 and status 1, level 2
    // gives 55 and status 2, level 3 gives 85 and status 3. Moving a score or a band edge on one
    // side can change the status, so keep the two functions in step.
    switch (level)
    {
    case 1:
        return 20;
    case 2:
        return 55;
    case 3:
        return 85;
    default:
        return 0;
    }
}

std::int32_t statusOfScore(std::int32_t score)
{
    // Scores outside 1 to 100 have no status. The bands are 1 to 39, 40 to 69 and 70 to 100, so 39
    // gives 1, 40 gives 2 and 70 gives 3.
    if (score <= 0 || score > 100)
        return 0;
    if (score < 40)
        return 1;
    if (score < 70)
        return 2;
    return 3;
}

std::string joinIds(const std::vector<std::int32_t>& ids)
{
    // The ids 7, 3 and 9 become "7,3,9". The result is spliced into SQL as text, which works
    // without quoting because the elements are integers. An empty vector gives empty text, so
    // callers must rule that out where SQL needs at least one value.
    return fmt::format("{}", fmt::join(ids, ","));
}

// An ORDER BY expression that keeps the rows in the order of the ids.
std::string idListOrderExpression(dbc::EDbmsType dbms, std::string_view column, const std::vector<std::int32_t>& ids)
{
    // FIELD returns the 1-based position of the column's value in the list: for the ids 7 and 3
    // the text is "FIELD (groupId, 7,3)", which sorts group 7 before group 3.
    if (dbms == dbc::EDbmsType_MySQL)
        return fmt::format("FIELD ({}, {})", column, joinIds(ids));
    if (dbms != dbc::EDbmsType_MicrosoftSQL)
        return {};
    // SQL Server has no FIELD, so the position is spelled out: the ids 7 and 3 give "CASE WHEN
    // groupId = 7 THEN 0 WHEN groupId = 3 THEN 1 END". For a repeated id the first WHEN wins. The
    // ids must not be empty, since a CASE without a WHEN is a syntax error.
    std::string expression = "CASE ";
    for (std::size_t i = 0; i < ids.size(); ++i)
        expression += fmt::format("WHEN {} = {} THEN {} ", column, ids[i], i);
    return expression + "END";
}

// The ids as rows of a one-column table, at most 1000 to an insert.
void insertIdsInBatches(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                        const dbc::SqlIdentifier& table, const std::set<std::int32_t>& ids)
{
    // SQL Server accepts at most 1000 rows in one INSERT ... VALUES list, so a larger batch would
    // be refused there. 2500 ids go out as 1000, 1000 and 500.
    constexpr std::size_t kRowsPerInsert = 1000;
    // The text is still a format pattern at this point; flush puts the collected rows into it for
    // each batch.
    const dbc::SqlRequest insert = statements.formatInsertValues(table);
    std::string values;
    std::size_t rows = 0;
    auto flush = [&] {
        connection.createStatement()->executeUpdate(
            dbc::SqlRequest(insert.statementId, fmt::format(fmt::runtime(insert.text), values)));
        // Both are reset together: leftover text would insert the same rows again, and a stale
        // count would put a comma before the first row of the next batch.
        values.clear();
        rows = 0;
    };
    for (std::int32_t id : ids)
    {
        if (rows != 0)
            values += ',';
        values += fmt::format("({})", id);
        if (++rows == kRowsPerInsert)
            flush();
    }
    // Sends the last, partly filled batch. With no ids, or an exact multiple of 1000, nothing is
    // pending, and an INSERT without rows would be invalid SQL.
    if (rows != 0)
        flush();
}

}  // namespace

// Builds the computer from two queries on one connection: its own row first, then the counts and
// highest level of its alarms. The result is empty when either query returns no row.
std::optional<da::Machine> ComputersDataAccess::getMachine(std::int32_t machineId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Machine> {
        // Created inside the lambda, so another run of it starts from a fresh object and keeps
        // nothing from an earlier attempt.
        da::Machine read;
        da::Machine* const machine = &read;
        // The object type is formatted into the statement text, while the language and the
        // computer id are bound as parameters 0 and 1.
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_MACHINE">(), kComputerObjectType));
        prepared->setInt32(0, languageId());
        prepared->setInt32(1, machineId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        // Columns are read by position, so a change to the select list of GET_MACHINE has to be
        // matched by the indexes from here to column 21.
        machine->name = readOptionalString(*rows, 0);
        machine->lastEvents = readOptionalDateTime(*rows, 1);
        machine->agentVersion = readOptionalString(*rows, 2);
        machine->removed = rows->getBool(3);
        machine->lastConnected = readOptionalDateTime(*rows, 4);
        machine->lastStatusCheck = readOptionalDateTime(*rows, 5);
        machine->osFamily = static_cast<machine_data::OsFamily>(rows->isNull(6) ? 0 : rows->getInt32(6));
        // -1 marks an unknown architecture and keeps it apart from a stored 0; the OS family above
        // uses 0 for NULL instead.
        machine->osArchitecture = rows->isNull(7) ? -1 : rows->getInt32(7);
        machine->osName = readOptionalString(*rows, 8);
        machine->osVersion = readOptionalString(*rows, 9);
        machine->groupName = readOptionalString(*rows, 10);
        machine->id = rows->getInt32(11);
        machine->uuid.reset();
        // A NULL column leaves the optional unset, so callers can tell a missing UUID from a nil
        // one.
        if (!rows->isNull(12))
        {
            boost::uuids::uuid uuid{};
            rows->getBytes(12, uuid.data, uuid.size());
            machine->uuid = uuid;
        }
        machine->eventsReceived = rows->getInt64(13);
        machine->eventsStored = rows->getInt64(14);
        machine->endpointVersion = readOptionalString(*rows, 15);
        machine->fqdn = readOptionalString(*rows, 16);
        machine->description = readOptionalString(*rows, 17);
        machine->isolated = static_cast<da::Machine::IsolationType>(rows->getInt32(18));
        machine->tags.clear();
        if (!rows->isNull(19))
        {
            // Only parse errors are absorbed, and the tags then stay empty. Other exceptions,
            // database errors among them, still leave the lambda.
            try
            {
                machine->tags = da::parseJsonArrayColumn(rows->getString(19));
            }
            catch (const utils::JsonParserError& error)
            {
                // A tag list the server cannot read must not hide the computer itself.
                reporting().error("getMachine: the tags of computer {} cannot be read: {}", machineId, error.what());
            }
        }
        machine->supportsNetworkIsolation = rows->getBool(20);
        machine->fileHashType = rows->getUInt32(21);
        // Set here as a constant; no column of the row supplies it.
        machine->endpoint = true;

        auto alarms = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MACHINE_ALARMS_STATUS">()));
        alarms->setInt32(0, machineId);
        auto status = alarms->executeQuery();
        // Without this row the computer read above is dropped as well, so a caller never gets one
        // whose alarm fields were not filled in.
        if (!status || !status->next())
            return std::nullopt;
        // A NULL level counts as 0, which gives score 0 and status 0. Level 2 gives score 55, from
        // which statusOfScore below derives status 2.
        machine->statusScore = statusScoreOfLevel(status->isNull(0) ? 0 : status->getInt64(0));
        machine->informationalAlarms = status->isNull(1) ? 0 : status->getInt32(1);
        machine->warningAlarms = status->isNull(2) ? 0 : status->getInt32(2);
        machine->threatAlarms = status->isNull(3) ? 0 : status->getInt32(3);
        machine->status = statusOfScore(machine->statusScore);
        return read;
    });
}

// Folds one row per IP address into one adapter per MAC address. Only neighbouring rows are
// compared, so the statement has to return the rows of an adapter next to each other: addresses A,
// A, B make two adapters, but A, B, A would make three.
std::vector<da::NetworkAdapter> ComputersDataAccess::getInterfacesFromID(std::int32_t machineId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INTERFACES_BY_CLIENT">()));
        // The statement has two placeholders for the same computer id.
        prepared->setInt32(0, machineId);
        prepared->setInt32(1, machineId);
        auto rows = prepared->executeQuery();
        std::vector<da::NetworkAdapter> read;
        std::uint64_t previous = 0;
        while (rows && rows->next())
        {
            // The raw number is kept for comparison with the next row; the formatted text goes
            // only into the adapter.
            const std::uint64_t address = rows->getUInt64(0);
            // An address of 0 is no address at all: such rows cannot be told apart, so each is its own adapter.
            if (read.empty() || address != previous || address == 0)
            {
                da::NetworkAdapter adapter;
                adapter.macAddress = utils::formatMacAddress(address, rows->getBool(1));
                read.push_back(std::move(adapter));
            }
            previous = address;
            // A non-zero flag marks an IPv6 address. Column 4 is read for IPv4 rows only, and a
            // NULL there becomes empty text.
            if (rows->getInt32(2) != 0)
                read.back().ipv6Addresses.push_back(rows->getString(3));
            else
                read.back().ipv4Addresses.push_back({rows->getString(3), readOptionalString(*rows, 4)});
        }
        return read;
    });
}

std::vector<std::string> ComputersDataAccess::getGroupsNames(const std::vector<std::int32_t>& ids)
{
    // "IN ()" is no statement at all; nothing asked is everything found.
    if (ids.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        const std::string list = joinIds(ids);
        // The rows come back in the order of the ids asked, so the names line up with them.
        const std::string order = idListOrderExpression(dbmsType(), "groupId", ids);
        // The id list is part of the text, so the statement differs from one set of ids to the
        // next and is run directly instead of going through the prepared statement cache.
        auto statement = connection->createStatement();
        auto rows = statement->executeQuery(statements().formatStatement(
            dbc::sqlStatement<"GET_GROUPS_NAMES">(), dbc::SqlFragment(list), dbc::SqlFragment(order)));
        std::vector<std::string> read;
        read.reserve(ids.size());
        while (rows && rows->next())
            read.push_back(rows->getString(0));
        return read;
    });
}

// Runs a single update straight on the connection, outside the retry helpers used by the reads
// here, so a database exception goes to the caller. The number of updated rows is not reported.
void ComputersDataAccess::updateClientAgentVersion(std::uint32_t machineId, const da::AgentVersionNumbers& version)
{
    auto connection = getConnection();
    auto prepared = connection->prepareCachedStatement(
        statements().getStatement(dbc::sqlStatement<"UPDATE_CLIENT_AGENT_VERSION">()));
    prepared->setUInt32(0, version.major);
    prepared->setUInt32(1, version.minor);
    prepared->setUInt32(2, version.build);
    prepared->setInt32(3, version.fileHashType);
    prepared->setUInt32(4, machineId);
    prepared->executeUpdate();
}

// Collects the group ids first, then does the database work on one connection: create two working
// tables, fill the groups, derive the thresholds from them, and read the buckets by joining both.
// Without groups the same steps run on an empty group table.
std::vector<da::ComputersByReceivedEvents>
ComputersDataAccess::getComputersPercentageByReceivedEvents(const std::vector<std::shared_ptr<groups::INode>>& groups,
                                                            std::uint32_t threshold)
{
    // The groups and everything under them, each once: the table's key refuses a repeated id.
    std::set<std::int32_t> ids;
    // Groups in the request may overlap, for instance a parent and its own child; the set keeps
    // the child's id once.
    for (const auto& node : groups)
        for (const groups::INodePtr& member : groups::collectSubtree(node, true))
            ids.insert(member->getId());
    return retrySqlValue([&](dbc::Connection* connection) {
        // Both table objects live until the lambda returns, so they outlast the last query that
        // names their tables. They are created inside it because they are tied to this connection.
        const da::CallTempTable subgroups(reporting(), *connection, statements(), kComputerSubgroupsTable,
                                          kComputerSubgroupsColumns);
        const da::CallTempTable thresholds(
            reporting(), *connection, statements(), kThresholdsTable,
            statements().getStatement(dbc::sqlStatement<"EVENTS_THRESHOLDS_TABLE_COLUMNS">()).text);
        // Has to come before the thresholds insert, whose statement names the group table.
        insertIdsInBatches(*connection, statements(), subgroups.table(), ids);

        auto insert = connection->prepareStatement(statements().formatStatement(
            dbc::sqlStatement<"INSERT_INTO_EVENTS_THRESHOLDS_TABLE">(), thresholds.table(), subgroups.table()));
        // The same threshold fills all four placeholders of the statement, parameters 0 to 3.
        for (std::uint32_t i = 0; i < 4; ++i)
            insert->setUInt32(i, threshold);
        insert->executeUpdate();

        auto rows = connection->createStatement()->executeQuery(statements().formatStatement(
            dbc::sqlStatement<"GET_COMPUTERS_BY_RECEIVED_EVENTS">(), subgroups.table(), thresholds.table()));
        std::vector<da::ComputersByReceivedEvents> read;
        // The values are matched to the struct by position: count, events rate, lower and upper
        // bound of events received, then lower and upper bound of events stored. Reordering the
        // fields of ComputersByReceivedEvents would swap values without a compile error wherever
        // the types agree.
        while (rows && rows->next())
            read.push_back({rows->getInt32(0), rows->getInt32(1), rows->getInt64(2), rows->getInt64(3),
                            rows->getInt64(4), rows->getInt64(5)});
        return read;
    });
}

// Tells two cases apart: no value when the purge timeline query returns no row, and an empty
// vector when it does but there are no daily statistics.
std::optional<std::vector<da::DailyEventsStats>> ComputersDataAccess::getDailyEventsStats()
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::vector<da::DailyEventsStats>> {
        auto timeline = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PURGE_TIMELINE_PERIOD">()));
        auto period = timeline->executeQuery();
        // Only the presence of a row matters; its columns are not read or passed to the next
        // query.
        if (!period || !period->next())
            return std::nullopt;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_DAILY_EVENTS_STATS">()));
        auto rows = prepared->executeQuery();
        std::vector<da::DailyEventsStats> read;
        while (rows && rows->next())
            read.push_back({rows->getDateTime(0), rows->getInt64(1), rows->getInt64(2)});
        return read;
    });
}

std::vector<da::EventsPerExecutableBin> ComputersDataAccess::getEventsPerExecutable(bool perInstance)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EVENTS_PER_EXECUTABLE">()));
        // 1 groups the events by executable, 0 by running instance.
        prepared->setInt32(0, perInstance ? 0 : 1);
        auto rows = prepared->executeQuery();
        std::vector<da::EventsPerExecutableBin> read;
        // The three columns go into the bin in select order, so the statement and the fields of
        // EventsPerExecutableBin must keep the same order.
        while (rows && rows->next())
            read.push_back({rows->getUInt64(0), rows->getUInt64(1), rows->getUInt64(2)});
        return read;
    });
}

// Returns the first and last event id for a time range, or for all stored events when the range is
// not usable. The result is empty when no such ids exist.
std::optional<std::pair<std::int64_t, std::int64_t>>
ComputersDataAccess::getEventIdRangeFromTimestampRange(const std::tm& from, const std::tm& to)
{
    // A zeroed std::tm fails because its day of month is 0, so an unset time is recognised here.
    // The check covers each field alone: the year is not looked at, 31 February passes, and a leap
    // second of 60 does not.
    const auto valid = [](const std::tm& t) {
        return t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 &&
               t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 59;
    };
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
        dbc::ResultSetPtr rows;
        // One unusable end is enough to drop both, so a range with only a start is not applied as
        // an open one.
        if (!valid(from) || !valid(to))
        {
            rows =
                connection
                    ->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_FIRST_LAST_EVENT_ID">()))
                    ->executeQuery();
        }
        else
        {
            // The events table is partitioned by day only where the storage rotation made it so; a range on
            // the timestamp prunes those partitions itself, and works on a table without any, so both
            // databases read the range from the events.
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_EVENT_ID_RANGE_FROM_TIMESTAMP_RANGE">()));
            // The statement takes the pair twice: the first pass binds parameters 0 and 1, the
            // second 2 and 3, each time as from and then to.
            for (std::uint32_t i = 0; i < 4; i += 2)
            {
                prepared->setDateTime(i, from, dbc::DateTimeKind_DateTime);
                prepared->setDateTime(i + 1, to, dbc::DateTimeKind_DateTime);
            }
            rows = prepared->executeQuery();
        }
        // A row can exist and still hold no ids, as when an aggregate runs over no events and
        // gives NULL; that counts as no range, not as ids of 0.
        if (!rows || !rows->next() || rows->isNull(0) || rows->isNull(1))
            return std::nullopt;
        return std::pair<std::int64_t, std::int64_t>{rows->getInt64(0), rows->getInt64(1)};
    });
}

bool ComputersDataAccess::hasAmsiFragments(std::int64_t processId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"PROCESS_HAS_AMSI_SCRIPT_FRAGMENTS">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        // No row means no fragments, so the answer is false.
        return rows && rows->next() && rows->getBool(0);
    });
}

// Joins the stored pieces of each script into one text. Only neighbouring rows are merged, so the
// statement must return the pieces of one id together and in text order.
std::vector<da::AmsiCollectedFragment> ComputersDataAccess::getAmsiCollectedFragments(std::int64_t processId)
{
    std::vector<da::AmsiCollectedFragment> scripts;
    retrySqlCall([&](dbc::Connection* connection) {
        // The vector lives outside the lambda, so pieces left by an interrupted attempt must go
        // before a new one, or their text would appear twice.
        scripts.clear();
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"PROCESS_GET_AMSI_COLLECTED_SCRIPT">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            const std::int64_t id = rows->getInt64(0);
            std::string text = readOptionalString(*rows, 1);
            // Rows (5, "ab"), (5, "cd"), (7, "x") give two entries, 5 with "abcd" and 7 with "x".
            // A NULL text reads as empty and still opens an entry for a new id.
            if (scripts.empty() || scripts.back().id != id)
                scripts.push_back({id, std::move(text)});
            else
                scripts.back().text += text;
        }
        return true;
    });
    return scripts;
}

}  // namespace da
