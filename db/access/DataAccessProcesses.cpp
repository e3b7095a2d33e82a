// Stored processes: one process with its counters and modules, its working directory, its children and
// the id behind the process UUID the cloud connect API shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/KorvanConnectProcess.h"
#include "db/access/ProcessRecords.h"
#include "db/access/ProcessUuid.h"
#include "db/access/ProcessesDataAccess.h"
#include "db/access/ResultSetReaders.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Reads stored processes by id, from the basic row through counters, loaded modules and parent
// details to the children ids, and resolves a UUID back to a process id. The full read is built
// from helpers: the basic row comes first because it supplies the process id for the counters and
// modules and the parent id for a second basic read. An empty optional means that no matching row
// was found, while an empty list of children does not tell an unknown process from a childless
// one. Database work runs in retried lambdas that build their results locally. The one write marks
// a script as safe or unsafe together with its audit record.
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
    // Just the parent's id is known from this row; getProcess() fills in the parent's other fields
    // with a second read.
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

// Needs process.processId to be set, so it runs after readProcessBasics(). It overwrites the
// counters and leaves the other fields alone.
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

// Appends to loadedModules without clearing it, so it expects a record fresh from
// readProcessBasics(); a second call on the same record would list the modules twice.
void readProcessLoadedModules(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                              da::Process& process)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_PROCESS_LOADED_MODULES">()));
    prepared->setInt64(0, process.processId);
    auto rows = prepared->executeQuery();
    // Each entry joins columns 2 and 3 with no separator, so any separator has to be part of the
    // stored text.
    while (rows && rows->next())
        process.loadedModules.push_back(rows->getString(2) + rows->getString(3));
}

}  // namespace

std::optional<da::Process> ProcessesDataAccess::getProcess(std::int64_t processId)
{
    // One attempt reads every part: a retried attempt starts from a fresh record.
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Process> {
        auto process = readProcessBasics(*connection, statements(), processId);
        if (!process)
            return std::nullopt;
        readProcessStatistics(*connection, statements(), *process);
        readProcessLoadedModules(*connection, statements(), *process);
        // Ids below 1 mean that there is no parent. The two -1 values mark this for the caller,
        // and the parent's module name keeps its default.
        if (process->parent.processId < 1)
        {
            process->parent.moduleId = -1;
            process->parent.systemProcessId = -1;
            return process;
        }
        // Reads the parent's whole basic row, although three fields of it are used. The parent's
        // own parent is not followed, so the cost stays at one extra query.
        const auto parent = readProcessBasics(*connection, statements(), process->parent.processId);
        // A parent id of 1 or more must lead to a stored row; otherwise the whole process is
        // reported as not found, even though its own row was read.
        if (!parent)
            return std::nullopt;
        process->parent.systemProcessId = parent->systemProcessId;
        process->parent.moduleId = parent->moduleId;
        process->parent.moduleName = parent->moduleName;
        return process;
    });
}

// The cheaper variant of getProcess(), with one query: counters and loaded modules are not read,
// and of the parent only the id is filled in.
std::optional<da::Process> ProcessesDataAccess::getProcessBasics(std::int64_t processId)
{
    return retrySqlValue(
        [&](dbc::Connection* connection) { return readProcessBasics(*connection, statements(), processId); });
}

// Nothing means that the query returned no row for the process.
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

// Rebuilds the id from eight bytes of the UUID and then asks the database whether such a process
// exists, so a UUID that merely decodes to a number is not enough.
std::optional<std::int64_t> ProcessesDataAccess::getProcessIdByUuid(const boost::uuids::uuid& uuid)
{
    // The id sits in the bytes a version 8 UUID leaves free: 0 to 5, 7 and 9, least significant first.
    static constexpr std::size_t kIdBytes[] = {0, 1, 2, 3, 4, 5, 7, 9};
    std::uint64_t bits = 0;
    // With byte 0 as 0x34, byte 1 as 0x12 and the other id bytes zero, the result is 0x1234, or
    // 4660. The cast to 64 bits comes before the shift because shifts of up to 56 do not fit a
    // 32-bit integer.
    for (std::size_t i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(uuid.data[kIdBytes[i]]) << (8 * i);
    const auto id = static_cast<std::int64_t>(bits);
    // All eight id bytes at 0xFF give -1, which is no process id, so the database is not asked.
    if (id == -1)
        return std::nullopt;
    // A row that cannot be read is no unknown process: the failure reaches the caller.
    const bool exists = retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"CHECK_PROCESS_EXISTS">()));
        prepared->setInt64(0, id);
        auto rows = prepared->executeQuery();
        // No row counts as not existing, just like a false value in the row.
        return rows && rows->next() && rows->getBool(0);
    });
    if (!exists)
        return std::nullopt;
    return id;
}

// Returns direct children only, in the order the query yields them; deeper levels need a further
// call for each child.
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

// Sets the flag and records the change for the actor through the audited retry helper. Without an
// actor the flag is still changed, but no audit record is added.
bool ProcessesDataAccess::updateScriptWithSafe(std::int64_t scriptId, bool safe, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The record goes into the list handed to this attempt, and its operation follows the
            // new value of the flag.
            if (actor)
                records->emplace_back(scriptId, -1, static_cast<std::int32_t>(ah::DatabaseObjectType::Script),
                                      static_cast<std::int32_t>(safe ? ah::ActionHistoryOperation::Safe
                                                                     : ah::ActionHistoryOperation::Unsafe),
                                      0, actor->user, std::nullopt);
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_SCRIPTS_SAFE">()));
            prepared->setBool(0, safe);
            // An update that matches no row still counts as success, so a true result does not
            // prove that the script exists.
            prepared->setInt64(1, scriptId);
            // More than one row means the id named something else than one script: undo it.
            return prepared->executeUpdate() <= 1;
        },
        da::markWrittenOf(actor));
}

// Fills the record from a single joined row, so the caller gets ancestor count, user and working
// directory without further queries.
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
        // The two hashes occupy columns 4 and 5, which is why the path follows at column 6.
        const auto hashes = da::readModuleHashColumns(*rows, 4);
        process.sha1 = hashes.sha1;
        process.sha256 = hashes.sha256;
        process.path = da::readWideStringColumn(*rows, 6);
        process.integrityLevel = rows->getInt32(7);
        // A null parent becomes -1, so the caller can tell a missing parent from a stored id of 0.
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
