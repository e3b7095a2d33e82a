// What a cloud incident takes from this database: the link to its local incident, the records of its
// detections and processes, and the graph of objects that are not stored as an incident.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utils/Ticks.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/CallTempTable.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DigestColumn.h"
#include "db/access/HexLiteralList.h"
#include "db/access/IncidentContextDataAccess.h"
#include "db/access/IncidentGraphReader.h"
#include "db/access/ProcessUuid.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

using kelvo_incidents::IndicatorContext;
using kelvo_incidents::ProcessContext;

// The two object tables share one column list and are filled with the same rows; the copy exists
// for the edge query, which names the objects twice.
constexpr const char* kUnstoredObjectsTable = "incident_objects_kelvo_temporary";
constexpr const char* kUnstoredObjectsCopyTable = "incident_objects_kelvo_temporary_copy";
constexpr const char* kUnstoredEdgesTable = "incident_edges_kelvo_temporary";
// The key allows one row per object type and id within an incident, so an alarm and a process with
// the same number do not collide. fillUnstoredObjects binds five values per row and none of them
// is for nodeUuid.
constexpr const char* kUnstoredObjectsColumns =
    "incidentId INT NOT NULL, objectId BIGINT NOT NULL, objectType INT NOT NULL, timestamp DATETIME(3) NULL, "
    "isOrigin TINYINT(1) NOT NULL DEFAULT 0, nodeUuid BINARY(16) NULL, PRIMARY KEY (incidentId, objectType, objectId)";
// alarmId is part of the key, so two objects may be linked once for each of several alarms, but
// not twice for the same one.
constexpr const char* kUnstoredEdgesColumns =
    "incidentId INT NOT NULL, sourceType INT NOT NULL, sourceId BIGINT NOT NULL, targetType INT NOT NULL, "
    "targetId BIGINT NOT NULL, alarmId INT NOT NULL, edgeUuid BINARY(16) NULL, "
    "PRIMARY KEY (incidentId, sourceType, sourceId, targetType, targetId, alarmId)";
// The incident id the rows of an unstored graph go under; no stored incident has it.
constexpr std::int32_t kUnstoredIncidentId = -1;
// Keeps the placeholders of one insert bounded: 500 objects bind 2500 values and 500 edges bind
// 3500.
constexpr std::size_t kUnstoredRowsPerInsert = 500;

// A UUID column of exactly 16 bytes; NULL or a value of another length is none.
std::optional<boost::uuids::uuid> readUuidColumn(dbc::ResultSet& rows, std::uint32_t column)
{
    const auto bytes = da::readDigestColumn<16>(rows, column);
    if (!bytes)
        return std::nullopt;
    boost::uuids::uuid uuid{};
    // Both sides are 16 bytes long, so the copy fills the whole UUID.
    std::copy(bytes->begin(), bytes->end(), uuid.data);
    return uuid;
}

// For fields that cannot be empty: NULL, a value of the wrong length and a stored nil UUID all
// come out as nil, and the caller cannot tell them apart.
boost::uuids::uuid readExactUuidOrNil(dbc::ResultSet& rows, std::uint32_t column)
{
    return readUuidColumn(rows, column).value_or(boost::uuids::uuid{});
}

// NULL becomes empty and so stays distinct from a stored 0. The signedness of T picks the 64-bit
// getter, and the value is then narrowed without a range check, so the column's values must fit T:
// read as a 16-bit port, 70000 would become 4464.
template <typename T>
std::optional<T> readOptionalInt(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    if constexpr (std::is_signed_v<T>)
        return static_cast<T>(rows.getInt64(column));
    else
        return static_cast<T>(rows.getUInt64(column));
}

// NULL and an empty text give the same result here; fields that must keep the difference are read
// with dbc::getOptionalString instead.
std::string readText(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::string() : rows.getString(column);
}

// A date-time column as ticks; NULL or a time that cannot be converted is empty.
std::optional<std::int64_t> readTicks(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    const auto time = da::fromUtcTm(rows.getDateTime(column));
    if (!time)
        return std::nullopt;
    return time->time_since_epoch().count();
}

// The UUID a process has under the cloud incident service: the stored one, else the one derived from its
// pid, start and executable exactly as the process lookups by UUID derive it.
std::optional<boost::uuids::uuid> processUuid(dbc::ResultSet& rows, std::uint32_t storedColumn, std::uint32_t pidColumn,
                                              std::uint32_t startColumn, std::uint32_t sha1Column)
{
    // The stored UUID wins, and the pid, start and hash columns are not looked at when it is
    // there.
    if (const auto stored = readUuidColumn(rows, storedColumn))
        return stored;
    // A pid and a convertible start time are both required for deriving. A missing SHA-1 does not
    // stop it, as the digest is handed on as an optional.
    if (rows.isNull(pidColumn))
        return std::nullopt;
    const auto start = readTicks(rows, startColumn);
    if (!start)
        return std::nullopt;
    return da::deriveProcessUuid(*start, da::readDigestColumn<20>(rows, sha1Column), 0xFFFFFFFFu,
                                 rows.getUInt32(pidColumn));
}

// eui64Column is empty for addresses whose row has no such flag; the flag is then false, as it is
// when the column is NULL.
std::optional<kelvo_incidents::MacAddressValue> readMac(dbc::ResultSet& rows, std::uint32_t column,
                                                        std::optional<std::uint32_t> eui64Column)
{
    if (rows.isNull(column))
        return std::nullopt;
    kelvo_incidents::MacAddressValue mac;
    mac.value = rows.getUInt64(column);
    mac.eui64 = eui64Column && !rows.isNull(*eui64Column) && rows.getBool(*eui64Column);
    return mac;
}

// Takes two neighbouring columns, the SHA-1 at sha1Column and the SHA-256 after it, so the next
// field of a row starts at sha1Column + 2. Empty when neither hash is there.
std::optional<utils::UniqueModuleIdentifier> readOptionalModule(dbc::ResultSet& rows, std::uint32_t sha1Column)
{
    utils::UniqueModuleIdentifier identifier = da::readModuleHashColumns(rows, sha1Column);
    if (identifier.empty())
        return std::nullopt;
    return identifier;
}

// Reads one row of GET_ALARMS_FOR_KELVO_INCIDENT_CONTEXT by position. The numbers must follow the
// statement's select list: a column added in the middle shifts those after it. Column 11 is not
// read, and 33 and 49 are the SHA-256 columns that go with 32 and 48.
IndicatorContext readIndicator(dbc::ResultSet& rows)
{
    IndicatorContext indicator;
    indicator.detectionUuid = readExactUuidOrNil(rows, 0);
    // Must be set before the process identifiers below, which are built from it.
    indicator.computerUuid = readExactUuidOrNil(rows, 1);
    indicator.severityScore = rows.getInt32(2);
    // A time that is NULL or cannot be converted is sent as 0 ticks; the detection itself is kept,
    // unlike a process without a start time in readProcess.
    indicator.occurred = readTicks(rows, 3).value_or(0);
    indicator.triggered = readTicks(rows, 4).value_or(0);
    indicator.user = readText(rows, 5);
    indicator.userUpn = readText(rows, 6);
    indicator.userSid = readText(rows, 7);
    indicator.occurrences = rows.getUInt32(8);
    indicator.alarmType = rows.getInt32(9);
    indicator.triggerEventOpCode = rows.getUInt32(10);
    indicator.triggerEventArgument = readText(rows, 12);
    indicator.triggerEventJson = readText(rows, 13);
    indicator.commandLine = readText(rows, 14);

    kelvo_incidents::IndicatorDetailsContext& details = indicator.details;
    details.kindNumber = readOptionalInt<std::int32_t>(rows, 15);
    details.threatName = dbc::getOptionalString(rows, 16);
    // The column is read as signed and kept as unsigned, so a stored -1 becomes 4294967295.
    details.ruleId = static_cast<std::uint32_t>(rows.getInt32(17));
    details.ruleGuid = da::readDigestColumn<16>(rows, 18);
    details.ruleName = dbc::getOptionalString(rows, 19);
    details.ruleCategory = dbc::getOptionalString(rows, 20);
    details.processSignType = readOptionalInt<std::int32_t>(rows, 21);
    details.reputationAge = readOptionalInt<std::uint32_t>(rows, 22);
    details.reputationValue = readOptionalInt<std::uint32_t>(rows, 23);
    details.reputationStatus = readOptionalInt<std::uint32_t>(rows, 24);
    details.reputationVolume = readOptionalInt<std::int64_t>(rows, 25);
    details.trigger = readOptionalInt<std::int32_t>(rows, 26);
    details.scannerAction = readOptionalInt<std::int32_t>(rows, 27);
    // NULL counts as not deferred.
    details.actionDeferred = !rows.isNull(28) && rows.getBool(28);
    details.scannerId = readOptionalInt<std::uint32_t>(rows, 29);
    details.scannerObjectType = readOptionalInt<std::uint32_t>(rows, 30);
    details.uri = dbc::getOptionalString(rows, 31);
    details.malwareModule = readOptionalModule(rows, 32);
    details.url = dbc::getOptionalString(rows, 34);
    details.referrer = dbc::getOptionalString(rows, 35);
    details.sourceAddress = dbc::getOptionalString(rows, 37);
    details.sourcePort = readOptionalInt<std::uint16_t>(rows, 38);
    details.destinationAddress = dbc::getOptionalString(rows, 39);
    details.destinationPort = readOptionalInt<std::uint16_t>(rows, 40);
    details.protocol = readOptionalInt<std::uint16_t>(rows, 41);
    details.sourceMac = readMac(rows, 42, std::nullopt);
    details.destinationMac = readMac(rows, 43, std::nullopt);
    // The ARP address is the one of the three with an EUI-64 flag, in the column after it.
    details.arpMac = readMac(rows, 44, 45);
    details.firewallFlags = readOptionalInt<std::uint32_t>(rows, 46);

    // Column 36 holds the stored UUID; 57, 58 and 59 hold the pid, start and SHA-1 to derive one
    // from. The target is placed on the detection's own computer, and it stays unset when no UUID
    // can be found.
    if (const auto target = processUuid(rows, 36, 57, 58, 59))
        indicator.targetProcess = da::KelvoProcessIdentifier(*target, indicator.computerUuid);
    indicator.moduleIdentifier = readOptionalModule(rows, 48);
    // The same steps for the detecting process, with its stored UUID in column 47 and pid, start
    // and SHA-1 in 54 to 56.
    if (const auto process = processUuid(rows, 47, 54, 55, 56))
        indicator.processIdentifier = da::KelvoProcessIdentifier(*process, indicator.computerUuid);
    // The role is sent as "scope: name": the scope comes first.
    indicator.firstRole = dbc::getOptionalString(rows, 51);
    indicator.secondRole = dbc::getOptionalString(rows, 50);
    indicator.modulePopularity = readOptionalInt<std::int32_t>(rows, 52);
    indicator.moduleReputation = readOptionalInt<std::int32_t>(rows, 53);
    return indicator;
}

// The parent or dropper whose database id is in `idColumn`: pid, start, SHA-1 (SHA-256 beside it), its own
// parent's pid and name follow in that order; the stored UUID is in `uuidColumn`.
std::optional<kelvo_incidents::RelatedProcess> readRelated(dbc::ResultSet& rows, std::uint32_t idColumn,
                                                           std::uint32_t pidColumn, std::uint32_t startColumn,
                                                           std::uint32_t sha1Column, std::uint32_t nameColumn,
                                                           std::uint32_t uuidColumn)
{
    // The database id alone decides whether there is a related process. Once it is there a record
    // is returned, however little else is known about it.
    if (rows.isNull(idColumn))
        return std::nullopt;
    kelvo_incidents::RelatedProcess related;
    // -1 marks an unknown pid, as 0 could be taken for a real one.
    related.pid = rows.isNull(pidColumn) ? -1 : rows.getInt32(pidColumn);
    related.name = readText(rows, nameColumn);
    // The nil UUID stands for a process that has no stored UUID and lacks the values to derive
    // one.
    related.processUuid =
        processUuid(rows, uuidColumn, pidColumn, startColumn, sha1Column).value_or(boost::uuids::uuid{});
    return related;
}

// Reads one row of GET_PROCESSES_FOR_KELVO_INCIDENT_CONTEXT by position. A row whose start time is
// NULL or cannot be converted gives no process, and getProcessesForIncidentContext leaves it out.
std::optional<ProcessContext> readProcess(dbc::ResultSet& rows)
{
    const auto started = readTicks(rows, 1);
    if (!started)
        return std::nullopt;
    ProcessContext process;
    // Column 28 holds the stored UUID; pid, start and SHA-1 are in 0, 1 and 3. When none is found
    // the process is still returned, under the nil UUID.
    const auto uuid = processUuid(rows, 28, 0, 1, 3);
    process.identifier = da::KelvoProcessIdentifier(uuid.value_or(boost::uuids::uuid{}), readExactUuidOrNil(rows, 5));
    process.processId = rows.getInt64(27);
    // Takes columns 3 and 4, the SHA-1 and the SHA-256.
    process.moduleIdentifier = da::readModuleHashColumns(rows, 3);
    process.commandLine = readText(rows, 7);
    process.user = readText(rows, 6);
    process.pid = rows.getInt32(0);
    process.timeStarted = *started;
    process.timeEnded = readTicks(rows, 26);
    process.name = readText(rows, 8);
    process.path = readText(rows, 9);
    process.compromised = rows.getBool(11);
    process.shortcut = readText(rows, 12);
    process.integrityLevel = rows.getInt32(10);
    // The parent's pid is in column 2, apart from its other values in 15 to 19, whereas the
    // dropper's values lie together in 20 to 25. The stored UUIDs of both are at the end of the
    // row, in 29 and 30.
    process.parent = readRelated(rows, 13, 2, 15, 16, 19, 29);
    process.dropper = readRelated(rows, 14, 20, 21, 22, 25, 30);
    return process;
}

// Inserts the objects in chunks, one statement per chunk: 1200 objects go in as 500, 500 and 200.
// An empty list runs no statement and leaves the table empty. It is called once for each of the
// two object tables.
void fillUnstoredObjects(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                         const dbc::SqlIdentifier& table, const std::vector<da::IncidentRelatedObject>& objects)
{
    for (std::size_t begin = 0; begin < objects.size(); begin += kUnstoredRowsPerInsert)
    {
        const std::size_t end = std::min(objects.size(), begin + kUnstoredRowsPerInsert);
        // One group of five placeholders per row; just the first group of a chunk goes without a
        // leading comma. Two rows give "(?, ?, ?, ?, ?),(?, ?, ?, ?, ?)".
        std::string tuples;
        for (std::size_t i = begin; i < end; ++i)
            tuples += i == begin ? "(?, ?, ?, ?, ?)" : ",(?, ?, ?, ?, ?)";
        // Not taken from the statement cache, because the text changes with the number of rows in
        // the chunk.
        auto insert = connection.prepareStatement(statements.formatStatement(
            dbc::sqlStatement<"INSERT_UNSTORED_INCIDENT_OBJECTS">(), table, dbc::SqlFragment(tuples)));
        // Runs on across the rows of the chunk: the third row starts at parameter 10. Each branch
        // below must therefore advance it exactly once, or the values after it land in the wrong
        // columns.
        std::uint32_t parameter = 0;
        for (std::size_t i = begin; i < end; ++i)
        {
            const da::IncidentRelatedObject& object = objects[i];
            insert->setInt32(parameter++, kUnstoredIncidentId);
            // The id is bound before the type here, while the edges bind the type before the id;
            // each order has to match its own insert statement.
            insert->setInt64(parameter++, object.objectId);
            insert->setInt32(parameter++, static_cast<std::int32_t>(object.objectType));
            // A day of the month starts at 1, so a time with both the year field and the day at 0
            // was never set and is stored as NULL. The year field alone would not do, as 0 there
            // also means the year 1900.
            if (object.timestamp.tm_year == 0 && object.timestamp.tm_mday == 0)
                insert->setNull(parameter++);
            else
                insert->setDateTime(parameter++, object.timestamp, dbc::DateTimeKind_DateTime);
            insert->setInt32(parameter++, object.isOrigin ? 1 : 0);
        }
        insert->executeUpdate();
    }
}

// Works as fillUnstoredObjects does, with seven values per row, so the third row of a chunk starts
// at parameter 14.
void fillUnstoredEdges(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                       const dbc::SqlIdentifier& table, const std::vector<da::IncidentEdgeRow>& edges)
{
    for (std::size_t begin = 0; begin < edges.size(); begin += kUnstoredRowsPerInsert)
    {
        const std::size_t end = std::min(edges.size(), begin + kUnstoredRowsPerInsert);
        std::string tuples;
        for (std::size_t i = begin; i < end; ++i)
            tuples += i == begin ? "(?, ?, ?, ?, ?, ?, ?)" : ",(?, ?, ?, ?, ?, ?, ?)";
        auto insert = connection.prepareStatement(statements.formatStatement(
            dbc::sqlStatement<"INSERT_UNSTORED_INCIDENT_EDGES">(), table, dbc::SqlFragment(tuples)));
        std::uint32_t parameter = 0;
        for (std::size_t i = begin; i < end; ++i)
        {
            const da::IncidentEdgeRow& edge = edges[i];
            insert->setInt32(parameter++, kUnstoredIncidentId);
            insert->setInt32(parameter++, static_cast<std::int32_t>(edge.sourceType));
            insert->setInt64(parameter++, edge.sourceId);
            insert->setInt32(parameter++, static_cast<std::int32_t>(edge.targetType));
            insert->setInt64(parameter++, edge.targetId);
            insert->setInt32(parameter++, edge.alarmId);
            // An edge without a UUID is passed on as the nil UUID; the column itself allows NULL.
            bindUuidOrNull(*insert, parameter++, edge.edgeUuid.value_or(boost::uuids::uuid{}));
        }
        insert->executeUpdate();
    }
}

// The columns a module record starts with, in the order of the module statements of the incident context.
kelvo_incidents::ModuleContext readModuleContext(dbc::ResultSet& rows)
{
    // Columns 0 to 22 are shared by the lookups by SHA-1 and by SHA-256 and by the loaded modules
    // statement, so a change of their order has to be made in all three. A statement may add
    // columns of its own from 23 on, as the loaded modules do with the path.
    kelvo_incidents::ModuleContext module;
    module.moduleId = rows.getInt64(0);
    // Takes columns 1 and 2, which is why the name is in column 3.
    module.identifier = da::readModuleHashColumns(rows, 1);
    module.name = readText(rows, 3);
    module.reputation = readOptionalInt<std::int32_t>(rows, 4);
    module.signType = readOptionalInt<std::int32_t>(rows, 5);
    module.whitelistType = readOptionalInt<std::int32_t>(rows, 6);
    module.signerName = dbc::getOptionalString(rows, 7);
    module.internalFileName = dbc::getOptionalString(rows, 8);
    module.companyName = dbc::getOptionalString(rows, 9);
    module.productName = dbc::getOptionalString(rows, 10);
    module.fileVersion = dbc::getOptionalString(rows, 11);
    module.sizeInBytes = readOptionalInt<std::uint64_t>(rows, 12);
    module.productVersion = dbc::getOptionalString(rows, 13);
    module.packerName = dbc::getOptionalString(rows, 14);
    module.sfxName = dbc::getOptionalString(rows, 15);
    // NULL counts as not marked.
    module.markedAsSafe = !rows.isNull(16) && rows.getBool(16);
    if (!rows.isNull(17))
        module.lastNearMissReport = rows.getDateTime(17);
    module.originalFileName = dbc::getOptionalString(rows, 18);
    // When the column is NULL the field keeps its default, so that "not known" is not turned into
    // "not blocked".
    if (!rows.isNull(19))
        module.blocked = rows.getBool(19);
    // getModulesForIncidentContext replaces this value with its own count of computers; for loaded
    // libraries it stays as read.
    module.popularity = readOptionalInt<std::int32_t>(rows, 20);
    module.description = dbc::getOptionalString(rows, 21);
    if (!rows.isNull(22))
        module.firstSeen = rows.getDateTime(22);
    return module;
}

// Adds the names to the module in place and looks them up by its moduleId, which must be set
// before the call. Callers release their own result set first, since this runs another query on
// the same connection.
void readKnownNames(dbc::Connection& connection, const dbc::SqlRequest& statement,
                    kelvo_incidents::ModuleContext& module)
{
    auto prepared = connection.prepareCachedStatement(statement);
    prepared->setInt64(0, module.moduleId);
    auto rows = prepared->executeQuery();
    while (rows && rows->next())
        module.knownNames.insert(readText(*rows, 0));
}

// How many computers saw the module: of those listed, or of all computers when none is listed. The UUIDs are
// bound, a chunk at a time so that a long list stays within what one statement takes; each computer is counted
// once, so the chunks' counts add up.
std::int32_t countComputersThatSawModule(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                         std::int64_t moduleId, const std::vector<boost::uuids::uuid>& devices)
{
    // An empty list means no restriction, not "no computers", so it needs a statement of its own
    // rather than an empty list of placeholders.
    if (devices.empty())
    {
        auto prepared = connection.prepareCachedStatement(
            statements.getStatement(dbc::sqlStatement<"GET_MODULE_COMPUTER_COUNT_FOR_INCIDENT_CONTEXT">()));
        prepared->setInt64(0, moduleId);
        auto rows = prepared->executeQuery();
        return rows && rows->next() ? static_cast<std::int32_t>(rows->getInt64(0)) : 0;
    }
    // The caller's list is copied because it is sorted here. Sorting brings equal UUIDs together
    // so that unique can remove them; a computer listed twice could otherwise fall into two chunks
    // and be counted in both.
    std::vector<boost::uuids::uuid> computers = devices;
    std::sort(computers.begin(), computers.end());
    computers.erase(std::unique(computers.begin(), computers.end()), computers.end());
    constexpr std::size_t kComputersPerCount = 1000;
    std::int64_t count = 0;
    // 2500 different computers are counted in three queries, of 1000, 1000 and 500. A query
    // without a row adds nothing.
    for (std::size_t begin = 0; begin < computers.size(); begin += kComputersPerCount)
    {
        const std::size_t end = std::min(computers.size(), begin + kComputersPerCount);
        std::string placeholders;
        for (std::size_t i = begin; i < end; ++i)
            placeholders += i == begin ? "?" : ", ?";
        // The text depends on the size of the chunk, so the statement is not cached.
        auto prepared = connection.prepareStatement(statements.formatStatement(
            dbc::sqlStatement<"GET_MODULE_COMPUTER_COUNT_ON_COMPUTERS_FOR_INCIDENT_CONTEXT">(),
            dbc::SqlFragment(placeholders)));
        prepared->setInt64(0, moduleId);
        // Parameter 0 is the module id, so the UUIDs of a chunk start at 1: in the second chunk,
        // computer 1000 is bound to parameter 1 and computer 1999 to parameter 1000.
        for (std::size_t i = begin; i < end; ++i)
            prepared->setBytes(static_cast<std::uint32_t>(i - begin + 1), computers[i].data, computers[i].size());
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
            count += rows->getInt64(0);
    }
    return static_cast<std::int32_t>(count);
}

}  // namespace

// True says that the statement ran, not that it changed a row: the number of rows changed is not
// looked at.
bool IncidentContextDataAccess::mapIncidentIdWithKelvoUuid(std::int32_t incidentId,
                                                           const boost::uuids::uuid& incidentUuid,
                                                           const boost::uuids::uuid& nodeUuid)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"MAP_INCIDENT_ID_WITH_KELVO_UUID">()));
        prepared->setInt32(0, incidentId);
        bindUuidOrNull(*prepared, 1, incidentUuid);
        bindUuidOrNull(*prepared, 2, nodeUuid);
        prepared->executeUpdate();
        return true;
    });
}

std::vector<IndicatorContext>
IncidentContextDataAccess::getIndicatorsForIncidentContext(const std::vector<boost::uuids::uuid>& alarmUuids)
{
    std::vector<IndicatorContext> result;
    // An empty list would leave the statement with an empty IN list, which is not valid SQL, so it
    // is answered without a query.
    if (alarmUuids.empty())
        return result;
    retrySqlCall([&](dbc::Connection* connection) {
        // Drops what an earlier run of this call may have read, so that a repeated run does not
        // return rows twice.
        result.clear();
        // The list is made of the UUIDs' bytes alone, so no text from outside reaches the statement.
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_ALARMS_FOR_KELVO_INCIDENT_CONTEXT">(),
                                         dbc::SqlFragment(da::formatHexLiteralList(alarmUuids))));
        while (rows && rows->next())
            result.push_back(readIndicator(*rows));
        return true;
    });
    return result;
}

// The result may be shorter than the list of ids, because ids without a row and processes without
// a usable start time are missing from it. Match the entries by processId, not by position. A
// failed call gives an empty list, just as when nothing was found.
std::vector<ProcessContext>
IncidentContextDataAccess::getProcessesForIncidentContext(const std::vector<std::int64_t>& processIds)
{
    std::vector<ProcessContext> result;
    if (processIds.empty())
        return result;
    const bool done = retrySqlCall([&](dbc::Connection* connection) {
        // Rows are collected here and handed to the result after the last one, so a run that
        // breaks off halfway leaves no partial list behind.
        std::vector<ProcessContext> read;
        // The ids are integers, so joining them gives nothing but digits, signs and commas: 7 and
        // 12 become "7,12".
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_PROCESSES_FOR_KELVO_INCIDENT_CONTEXT">(),
                                         dbc::SqlFragment(fmt::format("{}", fmt::join(processIds, ",")))));
        while (rows && rows->next())
            if (auto process = readProcess(*rows))
                read.push_back(std::move(*process));
        result = std::move(read);
        return true;
    });
    if (!done)
        result.clear();
    return result;
}

// Looks up each requested module by hash, then adds its count of computers and its known names
// with further queries. Empty means that the database call failed; an empty list means that no
// module was asked for or none was found. Unknown modules are left out, so positions do not match
// those of the request.
std::optional<std::vector<kelvo_incidents::ModuleContext>>
IncidentContextDataAccess::getModulesForIncidentContext(const std::vector<da::ModuleAndDevices>& modules)
{
    std::vector<kelvo_incidents::ModuleContext> result;
    if (modules.empty())
        return result;
    const bool done = retrySqlCall([&](dbc::Connection* connection) {
        result.clear();
        // Two requests can lead to the same module, for example one by SHA-1 and one by SHA-256.
        // The first one is kept, and its list of devices is the one the count uses.
        std::set<std::int64_t> read;
        for (const da::ModuleAndDevices& requested : modules)
        {
            const utils::UniqueModuleIdentifier& identifier = requested.identifier;
            // Each hash is bound: an identifier from a peer never becomes statement text.
            std::shared_ptr<dbc::PreparedStatement> prepared;
            // The SHA-1 is preferred, and the SHA-256 is used just for identifiers without one: a
            // module not found by its SHA-1 is not tried again by its SHA-256. An identifier with
            // neither hash is skipped.
            if (identifier.sha1)
            {
                prepared = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"GET_MODULE_FOR_INCIDENT_CONTEXT_BY_SHA1">()));
                prepared->setBytes(0, identifier.sha1->data(), identifier.sha1->size());
            }
            else if (identifier.sha256)
            {
                prepared = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"GET_MODULE_FOR_INCIDENT_CONTEXT_BY_SHA256">()));
                prepared->setBytes(0, identifier.sha256->data(), identifier.sha256->size());
            }
            else
                continue;
            auto rows = prepared->executeQuery();
            if (!rows || !rows->next())
                continue;
            kelvo_incidents::ModuleContext module = readModuleContext(*rows);
            // Lets go of the result set before the queries below use the same connection.
            rows.reset();
            if (!read.insert(module.moduleId).second)
                continue;
            // Replaces the popularity read from column 20 by the number of computers that saw the
            // module, limited to the requested devices if there are any.
            module.popularity =
                countComputersThatSawModule(*connection, statements(), module.moduleId, requested.devices);
            readKnownNames(
                *connection,
                statements().getStatement(dbc::sqlStatement<"GET_MODULE_KNOWN_NAMES_FOR_INCIDENT_CONTEXT">()), module);
            result.push_back(std::move(module));
        }
        return true;
    });
    if (!done)
        return std::nullopt;
    return result;
}

// Works in two passes: it first reads the whole list of modules, then fetches the known names of
// each one. A failed call gives an empty list, the same as a process without loaded modules.
std::vector<kelvo_incidents::ModuleContext>
IncidentContextDataAccess::getLoadedLibrariesForIncidentContext(std::int64_t processId)
{
    std::vector<kelvo_incidents::ModuleContext> result;
    const bool done = retrySqlCall([&](dbc::Connection* connection) {
        result.clear();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_LOADED_MODULES_FOR_INCIDENT_CONTEXT">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            // The rows come in module order: a module loaded from several paths keeps its first.
            if (!result.empty() && result.back().moduleId == rows->getInt64(0))
                continue;
            kelvo_incidents::ModuleContext module = readModuleContext(*rows);
            // Column 23 comes after those that readModuleContext reads, and this statement is the
            // one that supplies it.
            module.path = dbc::getOptionalString(*rows, 23);
            result.push_back(std::move(module));
        }
        // The names are fetched after the list is finished and its result set let go, so that no
        // second query starts on the connection while the rows are still being read.
        rows.reset();
        for (kelvo_incidents::ModuleContext& module : result)
            readKnownNames(
                *connection,
                statements().getStatement(dbc::sqlStatement<"GET_MODULE_KNOWN_NAMES_FOR_INCIDENT_CONTEXT">()), module);
        return true;
    });
    if (!done)
        result.clear();
    return result;
}

// Counts per technique over the given detections, ordered by technique id. Each chunk is a
// database call of its own, so a retry repeats one chunk and not those already added. An empty
// list runs no query and gives an empty result.
std::vector<da::MitreTechniqueCount>
IncidentContextDataAccess::getMitreTechniquesForDetections(const std::vector<boost::uuids::uuid>& alarmUuids)
{
    // Each detection once, so that the counts of the chunks add up; a chunk keeps the statement's
    // placeholders well within what a prepared statement takes.
    std::vector<boost::uuids::uuid> uuids = alarmUuids;
    std::sort(uuids.begin(), uuids.end());
    uuids.erase(std::unique(uuids.begin(), uuids.end()), uuids.end());
    constexpr std::size_t kChunk = 1000;
    std::map<std::string, da::MitreTechniqueCount> techniques;
    for (std::size_t begin = 0; begin < uuids.size(); begin += kChunk)
    {
        const std::size_t end = std::min(uuids.size(), begin + kChunk);
        std::string placeholders;
        for (std::size_t i = begin; i < end; ++i)
            placeholders += i == begin ? "?" : ", ?";
        // A chunk is read in full before it is added to the totals below; adding inside the call
        // could count rows twice when it is run again.
        std::vector<da::MitreTechniqueCount> read;
        const bool done = retrySqlCall([&](dbc::Connection* connection) {
            read.clear();
            auto prepared = connection->prepareStatement(statements().formatStatement(
                dbc::sqlStatement<"GET_MITRE_TECHNIQUES_FOR_DETECTIONS">(), dbc::SqlFragment(placeholders)));
            // There is no other parameter before the list here, so the UUIDs of each chunk start
            // at 0.
            for (std::size_t i = begin; i < end; ++i)
                prepared->setBytes(static_cast<std::uint32_t>(i - begin), uuids[i].data, uuids[i].size());
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
                read.push_back({rows->getString(0), rows->getString(1), rows->getInt64(2)});
            return true;
        });
        // One failed chunk discards the whole result, as totals that lack a chunk would look like
        // complete ones.
        if (!done)
            return {};
        for (da::MitreTechniqueCount& technique : read)
        {
            // operator[] creates an empty record for a technique not met before, and its empty id
            // tells that case apart. If T1059 has 3 detections in the first chunk and 2 in the
            // second, the first record is taken over whole and the second raises its count to 5.
            da::MitreTechniqueCount& total = techniques[technique.mitreId];
            if (total.mitreId.empty())
                total = std::move(technique);
            else
                total.count += technique.count;
        }
    }
    std::vector<da::MitreTechniqueCount> result;
    result.reserve(techniques.size());
    // The map is ordered by its key, which gives the result its order.
    for (auto& [id, technique] : techniques)
        result.push_back(std::move(technique));
    return result;
}

// True when the statement gives at least one row. A failed call also gives false, so false alone
// does not prove that the module is outside the group.
bool IncidentContextDataAccess::isModuleInGroup(std::int64_t moduleId, std::int32_t groupId)
{
    bool found = false;
    retrySqlCall([&](dbc::Connection* connection) {
        found = false;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"IS_MODULE_IN_GROUP">()));
        prepared->setInt32(0, groupId);
        // The statement has two places for the module id, so it is bound twice, after the group
        // id.
        prepared->setInt64(1, moduleId);
        prepared->setInt64(2, moduleId);
        auto rows = prepared->executeQuery();
        found = rows && rows->next();
        return true;
    });
    return found;
}

// Loads the given objects and edges into temporary tables, runs the edge query and the node query
// over them and lets one reader build the graph from both results. The tables are declared first
// and so destroyed last, after the statements that use them.
da::IncidentGraph
IncidentContextDataAccess::getIncidentGraphWithoutStoring(const std::vector<da::IncidentRelatedObject>& objects,
                                                          const std::vector<da::IncidentEdgeRow>& edges)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // The temporary tables are the connection's own, so graphs of several threads do not meet; each is
        // emptied when the call ends. A query may name a temporary table once only, hence the objects twice.
        const da::CallTempTable objectsTable(reporting(), *connection, statements(), kUnstoredObjectsTable,
                                             kUnstoredObjectsColumns);
        const da::CallTempTable objectsCopy(reporting(), *connection, statements(), kUnstoredObjectsCopyTable,
                                            kUnstoredObjectsColumns);
        const da::CallTempTable edgesTable(reporting(), *connection, statements(), kUnstoredEdgesTable,
                                           kUnstoredEdgesColumns);
        // Both object tables must hold the same rows, since the edge query reads the two together.
        fillUnstoredObjects(*connection, statements(), objectsTable.table(), objects);
        fillUnstoredObjects(*connection, statements(), objectsCopy.table(), objects);
        fillUnstoredEdges(*connection, statements(), edgesTable.table(), edges);

        // Created inside the call, so a repeated run starts with an empty reader and not with the
        // rows of the run before.
        da::IncidentGraphReader reader;
        // The arguments fill the statement's table names in order: objects, edges, copy of the
        // objects. The node query below names the objects once and does without the copy.
        auto edgeRows = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_UNSTORED_INCIDENT_GRAPH_EDGES">(), objectsTable.table(),
                                         edgesTable.table(), objectsCopy.table()));
        // Has to be the id that the fill functions wrote, or the query finds none of their rows.
        edgeRows->setInt32(0, kUnstoredIncidentId);
        // The result set lives just for this if statement, so it is gone before the node query
        // runs on the same connection.
        if (auto rows = edgeRows->executeQuery())
            reader.read(*rows);
        auto nodeRows = connection->prepareStatement(statements().formatStatement(
            dbc::sqlStatement<"GET_UNSTORED_INCIDENT_GRAPH_NODES">(), objectsTable.table(), edgesTable.table()));
        nodeRows->setInt32(0, kUnstoredIncidentId);
        if (auto rows = nodeRows->executeQuery())
            reader.read(*rows);
        // Taken after both reads, when the reader has seen the edges as well as the nodes.
        return reader.take();
    });
}

}  // namespace da
