// Stored processes: one process with its counters and modules, its working directory, its children and
// the id behind the process UUID the cloud connect API shows.
#include "db/access/ProcessesDataAccess.h"

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <ctime>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/HexText.h"
#include "common/utils/Ticks.h"
#include "common/utils/TimestampText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentStatementHelpers.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/KorvanConnectProcess.h"
#include "db/access/ProcessRecords.h"
#include "db/access/ProcessTree.h"
#include "db/access/ProcessUuid.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Reads the first row only and returns nullopt when there is none. The column numbers follow the
// statement's select list, so the two must change together. Of the parent only the id is filled;
// getProcess adds the rest through a second call.
std::optional<da::Process> readProcessBasics(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                             std::int64_t processId)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_PROCESS_BASICS">()));
    prepared->setInt64(0, processId);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    da::Process process;
    process.processId = rows->getInt64(0);
    process.moduleId = rows->getInt64(1);
    process.moduleName = rows->getString(2);
    // The location prefix table belongs to the event model above this layer: the kind goes out beside
    // the path for the views to render.
    process.modulePathKind = rows->getUInt32(3);
    process.modulePath = rows->getString(4);
    process.start = rows->getDateTime(5);
    process.end = rows->getDateTime(6);
    process.computerId = rows->getInt32(7);
    process.computerName = rows->getString(8);
    process.parent.processId = rows->getInt64(9);
    process.sid = rows->getString(10);
    process.userName = rows->getString(11);
    process.flags = rows->getUInt32(12);
    process.systemProcessId = rows->getInt32(13);
    process.cloudReputation = da::getOptionalInt32(*rows, 14);
    process.cloudPopularity = da::getOptionalInt32(*rows, 15);
    process.signerName = dbc::getOptionalString(*rows, 16);
    process.signType = da::getOptionalInt32(*rows, 17);
    process.fileDescription = dbc::getOptionalString(*rows, 18);
    process.integrityLevel = da::getOptionalUInt32(*rows, 19);
    process.status = rows->getUInt32(20);
    process.commandLine = rows->getString(21);
    process.depth = rows->getUInt32(22);
    return process;
}

// Needs process.processId, so it runs after readProcessBasics. It overwrites all six counters,
// whether or not a row is found.
void readProcessStatistics(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                           da::Process& process)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_PROCESS_STATISTICS">()));
    prepared->setInt64(0, process.processId);
    auto rows = prepared->executeQuery();
    const bool found = rows && rows->next();
    // A process the writer has counted nothing for shows zeros rather than no process.
    process.connectionCount = found ? rows->getUInt64(0) : 0;
    process.outboundSize = found ? rows->getUInt64(1) : 0;
    process.outboundInterval = found ? rows->getUInt64(2) : 0;
    process.modifiedFilesCount = found ? rows->getUInt64(3) : 0;
    process.modifiedRegKeysCount = found ? rows->getUInt64(4) : 0;
    process.executableDrops = found ? rows->getUInt64(5) : 0;
}

// Appends one string per row, columns 2 and 3 joined. The list is not cleared first, so the record
// passed in must be a fresh one or modules would repeat.
void readProcessLoadedModules(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                              da::Process& process)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_PROCESS_LOADED_MODULES">()));
    prepared->setInt64(0, process.processId);
    auto rows = prepared->executeQuery();
    while (rows && rows->next())
        process.loadedModules.push_back(rows->getString(2) + rows->getString(3));
}

}  // namespace

// Combines the basics, the counters and the loaded modules, then reads the parent's row to
// complete process.parent. Returns nullopt when the process has no row, and also when it names a
// parent whose row is not found.
std::optional<da::Process> ProcessesDataAccess::getProcess(std::int64_t processId)
{
    // One attempt reads every part: a retried attempt starts from a fresh record.
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Process> {
        auto process = readProcessBasics(*connection, statements(), processId);
        if (!process)
            return std::nullopt;
        readProcessStatistics(*connection, statements(), *process);
        readProcessLoadedModules(*connection, statements(), *process);
        // An id below 1, such as 0 or -1, stands for no parent. Both remaining parent ids become
        // -1 and no second lookup is made.
        if (process->parent.processId < 1)
        {
            process->parent.moduleId = -1;
            process->parent.systemProcessId = -1;
            return process;
        }
        // The same reader serves for the parent, but just its system process id, module id and
        // module name are kept.
        const auto parent = readProcessBasics(*connection, statements(), process->parent.processId);
        if (!parent)
            return std::nullopt;
        process->parent.systemProcessId = parent->systemProcessId;
        process->parent.moduleId = parent->moduleId;
        process->parent.moduleName = parent->moduleName;
        return process;
    });
}

// The single-query variant of getProcess: counters and loaded modules are not read, and of the
// parent only its id is set.
std::optional<da::Process> ProcessesDataAccess::getProcessBasics(std::int64_t processId)
{
    return retrySqlValue(
        [&](dbc::Connection* connection) { return readProcessBasics(*connection, statements(), processId); });
}

// nullopt means that no row was found; a row holding an empty text still comes back as a value.
std::optional<std::string> ProcessesDataAccess::getProcessWorkingDirectory(std::int64_t processId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_WORKING_DIRECTORY">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

// Undoes the packing of an id into a UUID, then asks the database whether that id exists, since
// nearly any UUID decodes to some number. Bytes 6 and 8 are skipped because they hold the version
// and variant bits.
std::optional<std::int64_t> ProcessesDataAccess::getProcessIdByUuid(const boost::uuids::uuid& uuid)
{
    // The id sits in the bytes a version 8 UUID leaves free: 0 to 5, 7 and 9, least significant first.
    static constexpr std::size_t kIdBytes[] = {0, 1, 2, 3, 4, 5, 7, 9};
    // Collected unsigned so that the last byte can be shifted by 56 into the top bits without
    // touching a sign. With byte 0 = 0x2C, byte 1 = 0x01 and the other id bytes zero, the result
    // is 0x012C = 300.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(uuid.data[kIdBytes[i]]) << (8 * i);
    const auto id = static_cast<std::int64_t>(bits);
    // Eight id bytes of 0xFF decode to -1, the value used here for no process, so the query is
    // spared.
    if (id == -1)
        return std::nullopt;
    // A row that cannot be read is no unknown process: the failure reaches the caller.
    const bool exists = retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"CHECK_PROCESS_EXISTS">()));
        prepared->setInt64(0, id);
        auto rows = prepared->executeQuery();
        // A missing row and a false value both count as not existing.
        return rows && rows->next() && rows->getBool(0);
    });
    if (!exists)
        return std::nullopt;
    return id;
}

// The list is built inside the attempt, so a retry does not add to the children of a failed one.
// An empty result does not tell a process without children from an unknown id.
std::vector<std::int64_t> ProcessesDataAccess::getProcessChildProcesses(std::int64_t processId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int64_t> children;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_CHILDREN_IDS">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            children.push_back(rows->getInt64(0));
        return children;
    });
}

// Writes the flag and, when an actor is given, an audit record through the same retried call. With
// a null actor the update runs and no record is added.
bool ProcessesDataAccess::updateScriptWithSafe(std::int64_t scriptId, bool safe, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The logged operation follows the new value: true is recorded as Safe, false as
            // Unsafe. The record goes into the list handed in by the helper, not to the database
            // from here.
            if (actor)
                records->emplace_back(scriptId, -1, static_cast<std::int32_t>(ah::DatabaseObjectType::Script),
                                      static_cast<std::int32_t>(safe ? ah::ActionHistoryOperation::Safe
                                                                     : ah::ActionHistoryOperation::Unsafe),
                                      0, actor->user, std::nullopt);
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_SCRIPTS_SAFE">()));
            prepared->setBool(0, safe);
            prepared->setInt64(1, scriptId);
            // More than one row means the id named something else than one script: undo it.
            return prepared->executeUpdate() <= 1;
        },
        da::markWrittenOf(actor));
}

// Reads everything in one query. nullopt is returned for a missing row only.
std::optional<da::KorvanConnectProcess> ProcessesDataAccess::getProcessInfoForKorvanConnect(std::int64_t processId)
{
    // A process that cannot be read is a failure of the request, not an unknown process: a tree that left it
    // out would be answered as complete.
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::KorvanConnectProcess> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_INFO_FOR_KORVAN_CONNECT">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::KorvanConnectProcess process;
        process.processId = rows->getInt64(0);
        process.pid = rows->getInt32(1);
        process.commandLine = rows->getString(2);
        process.computerId = rows->getInt32(3);
        // Takes columns 4 and 5, SHA-1 before SHA-256, which is why the path follows at 6.
        const auto hashes = da::readModuleHashColumns(*rows, 4);
        process.sha1 = hashes.sha1;
        process.sha256 = hashes.sha256;
        process.path = da::readWideStringColumn(*rows, 6);
        process.integrityLevel = rows->getInt32(7);
        // A NULL parent becomes -1, so that it cannot be taken for a stored id of 0.
        process.parentId = rows->isNull(8) ? -1 : rows->getInt64(8);
        process.startTime = da::fromUtcTm(rows->getDateTime(9));
        process.userName = da::readWideStringColumn(*rows, 10);
        process.userSid = da::readWideStringColumn(*rows, 11);
        process.workingDirectory = da::readWideStringColumn(*rows, 12);
        process.ancestorsCount = rows->getInt32(13);
        process.moduleId = rows->getInt64(14);
        return process;
    });
}

}  // namespace da

// Process identifiers of the cloud incident service: between a stored process id and the pair of a
// process UUID (stored, or derived from the process's start, executable and system process id) and its
// computer's UUID.
namespace da
{

namespace
{

using Identifier = da::KelvoProcessIdentifier;
using IdentifierSet = std::unordered_set<Identifier, da::KelvoProcessIdentifierHash>;

// The reverse of putLittleEndian: 00 10 5E 5F gives 0x5F5E1000. Each byte is widened before its
// shift, because a plain byte is promoted to signed int and one of 0x80 or more shifted by 24
// would reach the sign bit.
std::uint32_t readLittleEndian(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Bytes 12 to 15 are where deriveProcessUuid puts the pid, so the result has a meaning only for a
// derived identifier, not for a stored UUID.
std::uint32_t pidOf(const Identifier& id)
{
    return readLittleEndian(id.bytes.data() + 12);
}

// The start second a derived UUID carries; its top bit is the kind bit, not time.
std::int64_t startSecondsOf(const Identifier& id)
{
    return readLittleEndian(id.bytes.data()) & 0x7FFFFFFFu;
}

// The factor has to agree with the divisor in deriveProcessUuid; otherwise seconds taken from a
// UUID would not give the same four bytes when derived again. The product is 64 bits wide: a
// second count of 31 bits times ten million fits.
std::int64_t ticksOfSeconds(std::int64_t seconds)
{
    return seconds * utils::kTicksPerSecond;
}

// A NULL discriminator still takes part in the digest, as 0xFFFFFFFF. Changing this substitute
// would change the derived UUID of each process without a discriminator, and identifiers handed
// out earlier would no longer match.
std::uint32_t readDiscriminator(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? 0xFFFFFFFFu : rows.getUInt32(column);
}

// Seven columns from `first`: pid, start, SHA-1, SHA-256, discriminator, computer UUID, stored UUID.
Identifier readProcessIdentifier(dbc::ResultSet& rows, std::uint32_t first)
{
    const std::uint32_t pid = rows.getUInt32(first);
    const auto start = da::fromUtcTm(rows.getDateTime(first + 1));
    const auto hashes = da::readModuleHashColumns(rows, first + 2);
    const std::uint32_t discriminator = readDiscriminator(rows, first + 4);
    const auto computer = da::readUuidOrNil(rows, first + 5);
    // A stored UUID takes precedence over a derived one; the pid, start, hashes and discriminator
    // read above then go unused.
    if (!rows.isNull(first + 6))
        return Identifier(da::readUuidOrNil(rows, first + 6), computer);
    // Without a start the ticks are 0, which leaves bytes 0 to 3 of the derived UUID zero.
    const std::int64_t ticks = start ? start->time_since_epoch().count() : 0;
    return Identifier(da::deriveProcessUuid(ticks, hashes.sha1, discriminator, pid), computer);
}

// Looks up a stored UUID together with its computer's UUID. Returns -1 rather than an optional
// when there is no row, and both callers test for that value.
std::int64_t processIdByDbUuid(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                               const Identifier& id)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_PROCESS_ID_BY_DB_UUID">()));
    da::bindUuidOrNull(*prepared, 0, id.processUuid());
    da::bindUuidOrNull(*prepared, 1, id.computerUuid());
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return -1;
    return rows->getInt64(0);
}

// "(pid, 'start', 0x<computer>)": the row a derived identifier is looked for by. Every part is made here
// from numbers, so nothing of the request reaches the text as it came.
std::string formatProcessIdentifierRow(const Identifier& id)
{
    // The identifier keeps whole seconds only, so the text has no fraction and the row is matched
    // at that precision.
    const utils::TimePoint start{utils::Ticks(ticksOfSeconds(startSecondsOf(id)))};
    const auto computer = id.computerUuid();
    return fmt::format("({}, '{}', 0x{})", pidOf(id),
                       utils::formatTimestamp(start, "{:%Y-%m-%d %H:%M:%S}", false, false),
                       utils::toHexString(computer.data, computer.size(), false));
}

// Works in two stages, because a digest cannot be turned back into a hash. The query narrows the
// processes by pid, start and computer, the parts readable from the identifier; then the UUID of
// each returned row is derived again, and only rows whose identifier was asked for are kept.
std::vector<std::int64_t> processIdsByDerivedUuids(dbc::Connection& connection,
                                                   const dbc::ISqlStatementsHandler& statements,
                                                   const IdentifierSet& derived)
{
    std::vector<std::int64_t> ids;
    // Without this return the statement would be formatted with an empty row list.
    if (derived.empty())
        return ids;
    std::string list;
    for (const auto& id : derived)
    {
        // The comma goes before each row except the first, so the list does not end in one.
        if (!list.empty())
            list += ',';
        list += formatProcessIdentifierRow(id);
    }
    auto rows = connection.createStatement()->executeQuery(statements.formatStatement(
        dbc::sqlStatement<"GET_PROCESS_IDS_BY_KELVO_UUIDS">(), dbc::SqlFragment(std::move(list))));
    while (rows && rows->next())
    {
        const std::uint32_t pid = rows->getUInt32(0);
        const auto start = da::fromUtcTm(rows->getDateTime(1));
        // Without a start the UUID cannot be derived again, so the row cannot be confirmed.
        if (!start)
            continue;
        const std::uint32_t discriminator = readDiscriminator(*rows, 2);
        const auto hashes = da::readModuleHashColumns(*rows, 3);
        const auto computer = da::readUuidOrNil(*rows, 5);
        // Built from the row's own values, not from the request, because one query answers for
        // many identifiers and the row does not say which of them it matched.
        const Identifier found(
            da::deriveProcessUuid(start->time_since_epoch().count(), hashes.sha1, discriminator, pid), computer);
        // Two processes can share pid, second and computer but differ in executable or
        // discriminator. Their digests then differ, and the one not asked for is dropped here.
        if (derived.count(found))
            ids.push_back(rows->getInt64(6));
    }
    return ids;
}

}  // namespace

// Finds one process by either kind of identifier. A stored UUID is looked up directly; a derived
// one is resolved by fetching candidates with its pid, computer and start second and comparing
// their derived UUIDs with the wanted one.
std::optional<std::int64_t> ProcessesDataAccess::getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier& id)
{
    std::int64_t result = -1;
    retrySqlCall([&](dbc::Connection* connection) {
        // Reset on each attempt, so a value from an attempt that failed later cannot remain.
        result = -1;
        if (id.isStored())
        {
            result = processIdByDbUuid(*connection, statements(), id);
            return true;
        }
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_ID_BY_KELVO_UUID">()));
        // Bound as 64 bits because the pid is unsigned: 3'000'000'000 would turn negative in a
        // signed 32-bit parameter.
        prepared->setInt64(0, static_cast<std::int64_t>(pidOf(id)));
        da::bindUuidOrNull(*prepared, 1, id.computerUuid());
        const auto start = da::toUtcTm(utils::TimePoint(utils::Ticks(ticksOfSeconds(startSecondsOf(id)))));
        // A start that cannot be expressed as a calendar time matches no row; the attempt ends
        // with result still -1.
        if (!start)
            return true;
        prepared->setDateTime(2, *start, dbc::DateTimeKind_DateTime);
        auto rows = prepared->executeQuery();
        const std::int64_t ticks = ticksOfSeconds(startSecondsOf(id));
        const auto wanted = id.processUuid();
        while (rows && rows->next())
        {
            const auto hashes = da::readModuleHashColumns(*rows, 2);
            // Start and pid come from the identifier itself, as the query was already given both.
            // What the comparison decides is the executable's SHA-1 and the discriminator, which
            // are present only inside the digest.
            if (da::deriveProcessUuid(ticks, hashes.sha1, readDiscriminator(*rows, 1), pidOf(id)) == wanted)
            {
                result = rows->getInt64(0);
                break;
            }
        }
        return true;
    });
    // The internal -1 is turned into an empty optional here and does not reach the caller.
    if (result == -1)
        return std::nullopt;
    return result;
}

// The opposite direction of getProcessIdByKelvoUuid. readProcessIdentifier decides whether the
// row's stored UUID or a derived one is returned; without a row the result is empty.
std::optional<da::KelvoProcessIdentifier> ProcessesDataAccess::getProcessKelvoUuidById(std::int64_t processId)
{
    std::optional<Identifier> result;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_KELVO_UUID_BY_ID">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
            result = readProcessIdentifier(*rows, 0);
        return true;
    });
    return result;
}

// Resolves many identifiers at once. Those not found are left out and the order follows the sets
// and the query, so the result cannot be paired with the input by position or count.
std::vector<std::int64_t> ProcessesDataAccess::getProcessIdsByKelvoUuids(
    const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>& ids)
{
    std::vector<std::int64_t> result;
    if (ids.empty())
        return result;
    IdentifierSet stored;
    IdentifierSet derived;
    // The kinds are separated because they are searched differently: stored UUIDs one query each,
    // derived ones together in a single query.
    for (const auto& id : ids)
        (id.isStored() ? stored : derived).insert(id);
    retrySqlCall([&](dbc::Connection* connection) {
        // The result lives outside the attempt; without the clear a retry would append the same
        // ids again.
        result.clear();
        for (const auto& id : stored)
        {
            const std::int64_t found = processIdByDbUuid(*connection, statements(), id);
            if (found != -1)
                result.push_back(found);
        }
        const auto more = processIdsByDerivedUuids(*connection, statements(), derived);
        result.insert(result.end(), more.begin(), more.end());
        return true;
    });
    return result;
}

// Returns a map, so the caller can tell which ids were answered: an id without a row has no entry.
// An empty input returns at once, since the statement would otherwise get an empty id list.
std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>
ProcessesDataAccess::getProcessKelvoUuidsByIds(const std::vector<std::int64_t>& processIds)
{
    std::unordered_map<std::int64_t, da::KelvoProcessIdentifier> identifiers;
    if (processIds.empty())
        return identifiers;
    return retrySqlValue([&](dbc::Connection* connection) {
        std::unordered_map<std::int64_t, da::KelvoProcessIdentifier> found;
        found.reserve(processIds.size());
        // The text differs with every id list: a cached statement would only fill the cache.
        auto prepared = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_PROCESSES_KELVO_UUID_BY_ID">(),
                                         dbc::SqlFragment(fmt::format("{}", fmt::join(processIds, ",")))));
        auto rows = prepared->executeQuery();
        // Column 0 is the process id, so the seven identifier columns begin at 1. If an id comes
        // back in more than one row, try_emplace keeps the first.
        while (rows && rows->next())
            found.try_emplace(rows->getInt64(0), readProcessIdentifier(*rows, 1));
        return found;
    });
}

}  // namespace da

// Process trees: a process with its parent's id, the walks up and down the tree around a process for the
// cloud incident service, and the chain of ancestors and the children a detection's telemetry sends.
namespace da
{

namespace
{

// The same setting bounds the parser's process depth; a stored chain is never deeper than it accepts.
constexpr const char* kDepthSection = "Common";
constexpr const char* kDepthName = "MaxProcessDepth";
// Used without a configuration, without the setting, and for a configured value of zero or less.
constexpr int kDefaultMaxProcessDepth = 2000;

// Turns one row into a tree node; both tree walks use it, so their statements must deliver the
// same column order. A missing start is kept as 0 ticks.
da::ProcessTreeNodeInfo readProcessTreeNode(dbc::ResultSet& rows)
{
    da::ProcessTreeNodeInfo info;
    info.node.id = rows.getInt64(0);
    info.node.pid = rows.getInt32(1);
    const auto start = da::fromUtcTm(rows.getDateTime(2));
    info.startTime = start ? start->time_since_epoch().count() : 0;
    info.node.name = rows.getString(3);
    info.parentId = rows.getInt64(4);
    // The same substitute for NULL as in readDiscriminator; the two have to stay equal for a
    // process to keep one UUID on both paths.
    const std::uint32_t discriminator = rows.isNull(5) ? 0xFFFFFFFFu : rows.getUInt32(5);
    info.depth = rows.getInt32(6);
    info.node.status = rows.getInt32(7);
    info.node.terminated = rows.getInt64(8) != 0;
    info.node.moduleHashes = da::readModuleHashColumns(rows, 9);
    info.node.subprocessesCount = rows.getUInt64(11);
    info.node.integrityLevel = da::getOptionalUInt32(rows, 12);
    // Comes last because it takes the start, the SHA-1 and the pid from the fields filled above.
    info.uuid = da::readUuidOrMakeAlarmUuid(rows, 13, info.startTime, info.node.moduleHashes.sha1, discriminator,
                                            static_cast<std::uint32_t>(info.node.pid));
    return info;
}

// Reads five columns from `first`, the two hashes before the path. The offset lets the child query
// start at 0 while the ancestor query keeps column 0 for the parent id.
da::DetectionProcessTelemetryInfo readTelemetryProcess(dbc::ResultSet& rows, std::uint32_t first)
{
    da::DetectionProcessTelemetryInfo info;
    info.moduleHashes = da::readModuleHashColumns(rows, first);
    info.path = rows.getString(first + 2);
    info.cmdLineHash = rows.getInt32(first + 3);
    info.cmdLine = rows.getString(first + 4);
    return info;
}

}  // namespace

// The result is at least 1. A zero or negative setting must not get through, as the walks use it
// as their step limit and would stop at the process itself or before it.
int ProcessesDataAccess::maxProcessDepth() const
{
    const int depth = configuration() ? configuration()->getInt(kDepthSection, kDepthName, kDefaultMaxProcessDepth)
                                      : kDefaultMaxProcessDepth;
    return depth > 0 ? depth : kDefaultMaxProcessDepth;
}

// Reads a single node and its parent's id without walking the tree. Unlike readProcessTreeNode it
// yields no start, depth or UUID.
std::optional<da::ProcessTreeParentInfo> ProcessesDataAccess::getProcessTreeParentInfo(std::int64_t processId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ProcessTreeParentInfo> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_TREE_PARENT_INFO">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::ProcessTreeParentInfo info;
        info.node.id = rows->getInt64(0);
        info.node.pid = rows->getInt32(1);
        info.node.name = rows->getString(2);
        info.parentId = rows->getInt64(3);
        info.node.status = rows->getInt32(4);
        info.node.terminated = rows->getInt64(5) != 0;
        info.node.moduleHashes = da::readModuleHashColumns(*rows, 6);
        info.node.subprocessesCount = rows->getUInt64(8);
        info.node.integrityLevel = da::getOptionalUInt32(*rows, 9);
        return info;
    });
}

// Walks up one parent per query and adds each node to the tree. Step 0 is the process itself, so
// levels = 2 gives at most three nodes: process, parent and grandparent. A negative value adds
// none.
void ProcessesDataAccess::collectProcessAncestors(dbc::Connection& connection, da::ProcessTreeNodes& tree,
                                                  std::int64_t processId, int levels)
{
    // Parent ids come from agents; a chain that leads back into itself must end, and no chain is longer
    // than the deepest the parser accepts.
    const int steps = std::min(levels, maxProcessDepth());
    // Prepared once and bound anew for each step.
    auto prepared = connection.prepareCachedStatement(
        statements().getStatement(dbc::sqlStatement<"GET_PROCESS_TREE_NODE_PARENT_INFO">()));
    std::unordered_set<std::int64_t> visited;
    std::int64_t current = processId;
    // The insert both records the id and tests for a repeat, and it has to stay last so that 0 and
    // -1 are not recorded. For a chain 7, 5, 7 the third insert fails and the walk ends with two
    // nodes.
    for (int step = 0; step <= steps && current != 0 && current != -1 && visited.insert(current).second; ++step)
    {
        prepared->setInt64(0, current);
        auto rows = prepared->executeQuery();
        // A parent without a row ends the walk; the nodes found so far stay in the tree.
        if (!rows || !rows->next())
            break;
        auto node = readProcessTreeNode(*rows);
        // Taken before the node is moved into the tree on the next line.
        current = node.parentId;
        tree.nodes.try_emplace(node.node.id, std::move(node));
    }
}

// Walks down breadth first with one query per level, each asking for the children of all processes
// found on the level before. totalLimit bounds the whole walk; perLevelLimit bounds a level as a
// whole, not the children of each parent. The starting process is not added here, only its
// descendants.
void ProcessesDataAccess::collectProcessDescendants(dbc::Connection& connection, da::ProcessTreeNodes& tree,
                                                    std::int64_t processId, int levels, std::optional<int> totalLimit,
                                                    std::optional<int> perLevelLimit)
{
    auto statement = connection.createStatement();
    std::vector<std::int64_t> frontier{processId};
    // A child id met again (a cycle in stored parents) feeds no further level, so the walk cannot spin.
    std::unordered_set<std::int64_t> expanded{processId};
    // Counts rows, including those whose node is already in the tree, so the limit bounds what is
    // read rather than what is added.
    std::int64_t found = 0;
    for (int level = 1; level <= levels && !frontier.empty(); ++level)
    {
        // Checked before the query, so a used-up limit does not cost another one and the remainder
        // below is above zero.
        if (totalLimit && found >= *totalLimit)
            break;
        // The smaller of the remaining total and the level limit. With a total of 100 and 40 per
        // level, the levels ask for 40, 40 and 20 rows, and a fourth is not queried. With neither
        // limit it stays empty and no limit clause is added.
        std::optional<std::int64_t> rowLimit;
        if (totalLimit)
            rowLimit =
                perLevelLimit ? std::min<std::int64_t>(*totalLimit - found, *perLevelLimit) : *totalLimit - found;
        else if (perLevelLimit)
            rowLimit = *perLevelLimit;
        // A limit without an order would let the database pick any rows; sorting by process id
        // makes it the lowest ids of the level.
        const std::string orderLimit =
            rowLimit ? " ORDER BY processes.processId " +
                           statements().formatStatement(dbc::sqlStatement<"LIMIT">(), 0, *rowLimit).text
                     : std::string();
        // The text changes with each frontier, so it runs as a plain statement and not a cached
        // prepared one. The list joins integers read from the database or passed as the id.
        auto rows = statement->executeQuery(statements().formatStatement(
            dbc::sqlStatement<"GET_PROCESS_TREE_CHILD_NODES">(),
            dbc::SqlFragment(fmt::format("{}", fmt::join(frontier, ","))), dbc::SqlFragment(orderLimit)));
        // Cleared only after the query text was built from it; from here it collects the parents
        // of the next level.
        frontier.clear();
        while (rows && rows->next())
        {
            auto node = readProcessTreeNode(*rows);
            // Copied first, since the node is moved into the tree before the id is needed again.
            const std::int64_t id = node.node.id;
            ++found;
            tree.nodes.try_emplace(id, std::move(node));
            // A repeated id still counts as a row above but is not queried for its children again.
            if (expanded.insert(id).second)
                frontier.push_back(id);
        }
    }
}

// Puts both walks into one tree. The ancestor walk supplies the process itself, and a node met in
// both directions keeps the version that walk stored. maxDescendants bounds all levels together.
// The tree is local to the attempt, so a retry begins with an empty one.
da::ProcessTreeNodes ProcessesDataAccess::getProcessTreeForKelvo(std::int64_t processId, int ancestorLevels,
                                                                 int descendantLevels, int maxDescendants)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::ProcessTreeNodes tree;
        collectProcessAncestors(*connection, tree, processId, ancestorLevels);
        collectProcessDescendants(*connection, tree, processId, descendantLevels, maxDescendants, std::nullopt);
        return tree;
    });
}

// Collects the direct children in one query, then climbs from the process to its ancestors. The
// process itself is the first entry of `ancestors`, followed by its parent and so on upwards.
std::optional<da::ProcessTelemetryTree> ProcessesDataAccess::getProcessTreeForTelemetry(std::int64_t processId)
{
    da::ProcessTelemetryTree tree;
    retrySqlTransaction([&](dbc::Connection* connection) {
        // The tree outlives the attempt, so children from a failed one have to go before reading
        // again.
        tree.children.clear();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_CHILDREN_FOR_TELEMETRY">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            tree.children.push_back(readTelemetryProcess(*rows, 0));
        return true;
    });

    // The same bound as the tree walks: a visited id or the deepest accepted chain ends the walk up.
    const int steps = maxProcessDepth();
    std::unordered_set<std::int64_t> visited;
    std::int64_t current = processId;
    // maxProcessDepth is at least 1, so the process itself is tried unless its id is 0 or -1.
    for (int step = 0; step <= steps && current != 0 && current != -1 && visited.insert(current).second; ++step)
    {
        // Each ancestor has its own retried call: a failure repeats one level and not the whole
        // climb.
        auto next = retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int64_t> {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_PROCESS_FOR_TELEMETRY">()));
            prepared->setInt64(0, current);
            auto rows = prepared->executeQuery();
            if (!rows || !rows->next())
                return std::nullopt;
            const std::int64_t parentId = rows->getInt64(0);
            // Added only after all columns were read, so an attempt that fails while reading
            // leaves no half-filled or double entry for the retry.
            tree.ancestors.push_back(readTelemetryProcess(*rows, 1));
            return parentId;
        });
        // An ancestor without a row ends the climb, and the chain up to there is kept.
        if (!next)
            break;
        current = *next;
    }
    // An empty list means that not even the process itself was read. The result is then empty,
    // even if children were found for the id.
    if (tree.ancestors.empty())
        return std::nullopt;
    return tree;
}

}  // namespace da
